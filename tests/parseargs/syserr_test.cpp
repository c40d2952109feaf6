/*
 * Checks what report_diagnostic writes to stderr for a set or null program_name and for a zero or
 * nonzero errno, comparing the whole captured text in each case.
 */
#include "parseargs/syserr.h"

#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "parseargs/parseargs.h"

namespace {

TEST(ReportDiagnostic, LinesAndSystemError) {
    struct Case {
        const char *name;
        int error_before;
        std::string expected;
    };
    const std::string message = "VARiable required for -v flag";
    const Case cases[] = {
        {"KORVEL", 0, "KORVEL: " + message + "\n"},
        {"C:\\BIN\\KORVEL.EXE", 0, "C:\\BIN\\KORVEL.EXE: " + message + "\n"},
        {nullptr, 0, message + "\n"},
        // the error that was set shows on a line of its own
        {"KORVEL", ERANGE, "KORVEL: " + message + "\nSystem error: " + strerror(ERANGE) + "\n"},
        {"KORVEL", ENOENT, "KORVEL: " + message + "\nSystem error: " + strerror(ENOENT) + "\n"},
        {nullptr, ERANGE, message + "\nSystem error: " + strerror(ERANGE) + "\n"},
    };
    const char *saved = program_name;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        program_name = c.name;
        testing::internal::CaptureStderr();
        // Set only once the capture is running, because starting it may itself change errno; the
        // value is read back right after the call for the same reason.
        errno = c.error_before;
        report_diagnostic("%s required for -%c flag", "VARiable", 'v');
        int error_after = errno;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        // The pending error is used up by the report, so a second diagnostic would not show it
        // again.
        EXPECT_EQ(error_after, 0);
    }
    program_name = saved;
}

} // namespace
