// Shared by the parseargs tests: writable argument vectors, a run of the
// parser with its standard error captured, and a copy of the program's own
// option table.
#pragma once

#include <errno.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "parseargs/parseargs.h"
#include "test_platform.h"

// Element 0 first; the texts are writable (convert_bool lowers them in place)
// and live as long as the vector, as argument texts live for a whole run.
class ArgVector {
  public:
    ArgVector(std::initializer_list<std::string> texts)
        : ArgVector(std::vector<std::string>(texts)) {}
    explicit ArgVector(std::vector<std::string> texts) : texts_(std::move(texts)) {
        for (std::string &t : texts_)
            pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    ArgVector(const ArgVector &) = delete;
    ArgVector &operator=(const ArgVector &) = delete;

    char **argv() { return pointers_.data(); }
    char *text(size_t i) { return pointers_[i]; }

  private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

struct ParseOutcome {
    int16_t status; // -1 when parse_arguments returned
    std::string stderr_text;
    int error_after; // errno right after the parse
};

inline ParseOutcome run_parse(ArgVector &args, ArgSpec *table) {
    errno = 0;
    testing::internal::CaptureStderr();
    int16_t status = exit_status_of([&] { parse_arguments(args.argv(), table); });
    int error = errno;
    return {status, testing::internal::GetCapturedStderr(), error};
}

// The program's option table, its variables holding their defaults.
struct KorvelOptions {
    char notdow[7] = "NOTDOW";
    char nofile[7] = "NOFILE";

    char *variable = nullptr;
    int16_t difference = 0;
    int16_t svar = 0;
    char *dow = notdow;
    uint8_t cflag = 0;
    char *filename = nofile;
    uint8_t wdflag = 0;
    uint8_t yflag = 0;
    int16_t envtype = 1;

    ArgSpec table[10] = {
        {' ', SPEC_REQUIRED, convert_string, &variable, "VARiable"},
        {'c', 0, convert_int, &difference, "DIFference"},
        {'g', 0, convert_int, &svar, "SVAR"},
        {'d', 0, convert_string, &dow, "DOW"},
        {'x', 0, convert_bool, &cflag, "Cflag"},
        {'f', 0, convert_string, &filename, "FILEname"},
        {'w', 0, convert_bool, &wdflag, "WDflag"},
        {'y', 0, convert_bool, &yflag, "Yflag"},
        {'e', 0, convert_int, &envtype, "ENVtype"},
        {0, 0, nullptr, nullptr, nullptr},
    };

    KorvelOptions() = default;
    KorvelOptions(const KorvelOptions &) = delete;
    KorvelOptions &operator=(const KorvelOptions &) = delete;
};

// The usage text of that table, for the program names of the two examples.
inline const std::string KORVEL_USAGE =
    "Usage: KORVEL <variable> [DIF <difference>] [SVAR <svar>] [DOW <dow>] +\n"
    "\t[C] [FILE <filename>] [WD] [Y] [ENV <envtype>]\n";
inline const std::string KORVEL_EXE_USAGE =
    "Usage: C:\\BIN\\KORVEL.EXE <variable> [DIF <difference>] [SVAR <svar>] +\n"
    "\t[DOW <dow>] [C] [FILE <filename>] [WD] [Y] [ENV <envtype>]\n";
