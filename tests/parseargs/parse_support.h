// Shared by the parseargs tests: writable argument vectors, a run of the
// parser with its standard error captured, and a sample option table.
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

// A sample table of the parser's own: one row of each kind (a required
// positional, numbers, texts, flags), keywords of one to three capitals,
// whole words and none. Deliberately not the program's table, whose facts
// the front tests take from the table itself.
struct SampleOptions {
    char notag[6] = "NOTAG";
    char nolog[6] = "NOLOG";

    char *target = nullptr;
    int16_t shift = 0;
    int16_t step = 0;
    char *tag = notag;
    uint8_t keep = 0;
    char *logfile = nolog;
    uint8_t upper = 0;
    uint8_t raw = 0;
    int16_t mode = 1;

    ArgSpec table[10] = {
        {' ', SPEC_REQUIRED, convert_string, &target, "TARget"},
        {'s', 0, convert_int, &shift, "SHIft"},
        {'p', 0, convert_int, &step, "STEP"},
        {'t', 0, convert_string, &tag, "TAG"},
        {'k', 0, convert_bool, &keep, "Keep"},
        {'l', 0, convert_string, &logfile, "LOGfile"},
        {'u', 0, convert_bool, &upper, "UPper"},
        {'r', 0, convert_bool, &raw, "Raw"},
        {'m', 0, convert_int, &mode, "MODe"},
        {0, 0, nullptr, nullptr, nullptr},
    };

    SampleOptions() = default;
    SampleOptions(const SampleOptions &) = delete;
    SampleOptions &operator=(const SampleOptions &) = delete;
};

// The usage text of that table for two program names, worked out by hand
// from the layout rule (a piece that would pass column 72 goes after " +",
// a new line and a tab, which counts as column 7).
inline const std::string SAMPLE_USAGE =
    "Usage: prog <target> [SHI <shift>] [STEP <step>] [TAG <tag>] [K] +\n"
    "\t[LOG <logfile>] [UP] [R] [MOD <mode>]\n";
inline const std::string SAMPLE_EXE_USAGE =
    "Usage: C:\\BIN\\PROG.EXE <target> [SHI <shift>] [STEP <step>] [TAG <tag>] +\n"
    "\t[K] [LOG <logfile>] [UP] [R] [MOD <mode>]\n";
