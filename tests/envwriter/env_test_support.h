// Shared by the writers' tests: block texts, a writer run with its standard
// error captured, and the checks every run makes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "test_platform.h"

constexpr int16_t RETURNED = -1; // the writer returned instead of ending the process

// A block's bytes: the text ('|' for NUL) padded with `fill` to `bytes`.
inline std::string block_text(const std::string &text, uint32_t bytes, char fill = '~') {
    std::string b = nul_text(text);
    b.resize(bytes, fill);
    return b;
}

// The bytes `written` from offset 0 over the block's old bytes.
inline std::string overlay(const std::string &old_block, const std::string &written) {
    std::string b = old_block;
    b.replace(0, written.size(), written);
    return b;
}

struct WriterRun {
    int16_t status;      // RETURNED, or the status the process ended with
    int16_t result;      // what the writer returned, when it did
    std::string message; // standard error
};

template <typename F> WriterRun run_writer(F &&call) {
    WriterRun run{RETURNED, -2, ""};
    testing::internal::CaptureStderr();
    run.status = exit_status_of([&] { run.result = call(); });
    run.message = testing::internal::GetCapturedStderr();
    return run;
}

// The writer came back instead of ending the process, and said nothing. Its
// return value is not checked: a writer that returns at all returns 0, so
// the process end and standard error are what tell a failure.
inline void expect_returned(const WriterRun &run) {
    EXPECT_EQ(run.status, RETURNED) << run.message;
    EXPECT_EQ(run.message, "");
}

// A successful store: the writer returned quietly and the block holds the
// bytes it should. Shown with '|' for NUL, so a misplaced zero is visible.
inline void expect_stored(const WriterRun &run, const std::string &block,
                          const std::string &expected) {
    expect_returned(run);
    EXPECT_EQ(show_bytes(block), show_bytes(expected));
}

inline void expect_ended(const WriterRun &run, int16_t status, const std::string &message) {
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.message, message);
}

// The strings of a block up to its closing empty string (or its end).
inline std::vector<std::string> env_strings(const std::string &block) {
    std::vector<std::string> strings;
    size_t at = 0;
    while (at < block.size() && block[at] != 0) {
        size_t end = block.find('\0', at);
        if (end == std::string::npos) end = block.size();
        strings.push_back(block.substr(at, end - at));
        at = end + 1;
    }
    return strings;
}
