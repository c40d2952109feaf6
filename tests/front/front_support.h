// Shared by the front-end tests: a run of korvel_main inside a fresh
// temporary directory, with its status, both output streams and the files it
// left behind.
#pragma once

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/front.h"
#include "parseargs/parseargs.h"
#include "test_platform.h"

inline const std::string BANNER = "KORVEL  1.4 (c) KORVEL developers\n";

// The usage text that follows an argument error, made from the program's own
// option table for the program name given: a change of the table moves every
// expectation with it. Its bytes are pinned once, in UsageTextOfTheOptionTable.
inline std::string usage_text(const char *program) {
    const char *saved = program_name;
    program_name = program;
    testing::internal::CaptureStderr();
    print_usage(option_table);
    std::string text = testing::internal::GetCapturedStderr();
    program_name = saved;
    return text;
}

struct RunOutcome {
    int16_t status;
    std::string out;
    std::string err;
};

inline std::optional<std::string> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_file(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every test runs in its own empty directory, as the batch file lands in the
// current one; the platform double starts from its defaults (Wednesday
// 5 June 1991).
class FrontTest : public testing::Test {
  protected:
    void SetUp() override {
        reset_test_platform();
        home_ = std::filesystem::current_path();
        char pattern[] = "/tmp/korvel-front-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }

    // The arguments after the program's name, which is argv0.
    RunOutcome run(std::vector<std::string> arguments, const std::string &argv0 = "korvel") {
        arguments.insert(arguments.begin(), argv0);
        texts_ = arguments; // argument texts live as long as a run's do
        std::vector<char *> argv;
        for (std::string &t : texts_)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int returned = -1;
        reset_run();
        int16_t status = exit_status_of([&] { returned = korvel_main(argv.data()); });
        fflush(stdout);
        fflush(stderr);
        if (status == -1) status = int16_t(returned);
        std::string out = testing::internal::GetCapturedStdout();
        return RunOutcome{status, out, testing::internal::GetCapturedStderr()};
    }

    // The names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
    std::filesystem::path home_;
    std::vector<std::string> texts_;
};

// A test's name from a case label: letters and digits kept, the rest "_".
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        std::string name;
        for (const char *p = info.param.label; *p; ++p)
            name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};

// The DOS packed date: bits 0-4 day, 5-8 month, 9-15 year - 1980.
constexpr uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}
