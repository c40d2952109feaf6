// The error numbers of DOS's refusals and the texts of the numbers, against
// the host's C library.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"

namespace {

const char UNKNOWN[] = "Unknown error";
const char DEVICE[] = "Is a device, not a file"; // KORVEL's own: the host has no such number

// Every number of 16 bits, and a few past them: the host's text where the
// program can print one, KORVEL's own for a device, "Unknown error" for the
// rest, 0 and the numbers the runtime sets but never prints included.
TEST(ErrorText, EveryNumber) {
    const int with_text[] = {ENOENT, EIO, EACCES, EMFILE, ENOSPC};
    auto expected = [&](int number) {
        for (int host : with_text)
            if (number == host) return std::string(std::strerror(host));
        return std::string(number == rt::ERROR_DEVICE ? DEVICE : UNKNOWN);
    };
    for (int number = -32768; number <= 32767; ++number)
        ASSERT_EQ(rt::error_text(number), expected(number)) << number;
    for (int number : {INT_MAX, INT_MIN, 65536 + ENOENT, -65536 + EACCES})
        EXPECT_STREQ(rt::error_text(number), UNKNOWN) << number;
    EXPECT_STREQ(rt::error_text(rt::ERROR_RANGE), UNKNOWN) << "convert_int clears it";
    EXPECT_STREQ(rt::error_text(rt::ERROR_NO_SPACE), "No space left on device");
}

// KORVEL's own numbers are none of the host's, whose texts name other faults.
TEST(ErrorText, OwnNumbersAreUnknownToTheHost) {
    for (int number : {rt::ERROR_OTHER, rt::ERROR_DEVICE}) {
        std::string host = std::strerror(number);
        EXPECT_EQ(host.rfind(UNKNOWN, 0), 0u) << number << ": " << host;
    }
}

// DOS's code (dos_io.h returns minus it), the number, the text of the
// message "Cannot write batch file NAME.bat: ..."
struct Refusal {
    const char *what;
    int16_t code;
    int number;
    const char *text;
};

const Refusal refusals[] = {
    // the reasons the host's C library has words for
    {"file not found", 0x02, ENOENT, "No such file or directory"},
    {"path not found: a missing folder", 0x03, ENOENT, "No such file or directory"},
    {"too many open files", 0x04, EMFILE, "Too many open files"},
    {"access denied: a read-only file, a folder, a full root", 0x05, EACCES, "Permission denied"},
    {"fail on INT 24h: a critical error (dos_call)", 0x53, EIO, "Input/output error"},
    // the rest
    {"invalid function", 0x01, rt::ERROR_OTHER, UNKNOWN},
    {"invalid handle", 0x06, rt::ERROR_OTHER, UNKNOWN},
    {"write-protected disk, as the code a handler is given", 0x13, rt::ERROR_OTHER, UNKNOWN},
    {"sharing violation", 0x20, rt::ERROR_OTHER, UNKNOWN},
};

TEST(ErrorOfDos, EachRefusalHasItsReason) {
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        int number = rt::error_of_dos(int16_t(-r.code));
        EXPECT_EQ(number, r.number);
        EXPECT_STREQ(rt::error_text(number), r.text);
    }
}

} // namespace
