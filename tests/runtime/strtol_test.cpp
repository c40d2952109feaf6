// strtol with a 32-bit long, against the host's strtol clamped to 32 bits.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/runtime/core.h"

namespace {

// Set before each call, so that a conversion that leaves the error number alone differs from one
// that sets it, even to 0.
constexpr int UNTOUCHED = 4321;

struct Converted {
    int32_t value;
    ptrdiff_t used; // end - text
    int error;
};

// The end is kept as an offset from the text, which makes it comparable with the host's result.
Converted ours(const char *text, int base) {
    rt::error_number = UNTOUCHED;
    char *end = nullptr;
    int32_t value = rt::strtol(text, &end, base);
    return {value, end - text, rt::error_number};
}

// What strtol gives where long has 32 bits.
Converted host(const char *text, int base) {
    errno = UNTOUCHED;
    char *end = nullptr;
    long value = std::strtol(text, &end, base);
    int error = errno;
    // A host with a 64-bit long converts 2147483648 without an error; here it becomes 2147483647
    // with ERANGE. The end needs no change, since strtol reads past all the digits even when the
    // value overflows.
    if (value > INT32_MAX || value < INT32_MIN) {
        value = value < 0 ? INT32_MIN : INT32_MAX;
        error = ERANGE;
    }
    return {int32_t(value), end - text, error};
}

void expect_same_as_host(const std::string &text, int base) {
    Converted mine = ours(text.c_str(), base);
    Converted theirs = host(text.c_str(), base);
    SCOPED_TRACE("text \"" + text + "\", base " + std::to_string(base));
    EXPECT_EQ(mine.value, theirs.value);
    EXPECT_EQ(mine.used, theirs.used);
    // The numbers are compared directly, so the runtime's range error must have the host's ERANGE
    // value.
    EXPECT_EQ(mine.error, theirs.error == UNTOUCHED ? UNTOUCHED : theirs.error);
}

TEST(Strtol, BaseZero) {
    // With base 0 the prefix picks the base: "010" is 8 and "0x10" is 16. "08" stops after the 0,
    // and so does "0x", whose x counts only with a hexadecimal digit behind it. The \xA0 literal
    // is split because the 5 would otherwise be read as part of the escape.
    const char *texts[] = {
        // decimal, octal, hexadecimal
        "0",
        "42",
        "-42",
        "+42",
        "010",
        "08",
        "0x10",
        "0X1f",
        "-0x10",
        "0x",
        "0xg",
        "0x 1",
        "00x1",
        "  \t\n\v\f\r 7",
        "7 ",
        "12abc",
        "",
        // no digits: the end is the start of the text, white space included
        "   ",
        "-",
        "+",
        " - 5",
        "x",
        "--1",
        // the edges of 32 bits
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "0x7fffffff",
        "0x80000000",
        "-0x80000000",
        "0xffffffff",
        "037777777777",
        "99999999999999999999999",
        "-99999999999999999999",
        "0000000000000000000002147483647",
        // bytes beyond ASCII are no digits and no white space
        "\xA0"
        "5",
        "5\xB9",
    };
    for (const char *text : texts)
        expect_same_as_host(text, 0);
}

TEST(Strtol, OtherBases) {
    // The same text changes meaning with the base: "0x1A" is 26 in base 16, stops after the 0 in
    // base 10, and is four digits in base 36. There "-ZZZZZZ" is -2176782335, which clamps to
    // INT32_MIN.
    const char *texts[] = {"101", "z",   "Zz", "-ZZZZZZ",   "0x1A",
                           "0X",  "777", "1y", "zzzzzzzzz", "  -0"};
    for (int base = 2; base <= 36; ++base) {
        for (const char *text : texts)
            expect_same_as_host(text, base);
    }
}

// The bytes just past each range of digits end the number, in every base
// that the range reaches: '/' and ':' around 0-9, '@' and '[' around A-Z,
// '`' and '{' around a-z, and the first letter or digit past the base.
TEST(Strtol, TheBytesPastEachDigitRangeAreNoDigits) {
    struct Row {
        int base;
        std::vector<const char *> texts;
    };
    const Row rows[] = {
        // around 0-9
        {0, {"0x1:", "0x/", "0x:"}},
        {16, {"0x1:", "0x:"}},
        {36, {"1/", "1:", "/1", ":1"}},
        // around A-Z and a-z
        {36, {"1@", "1[", "1`", "1{", "@1", "[1", "`1", "{1"}},
        // the first digit or letter past the base
        {8, {"178"}},
        {0, {"0178", "0xfg"}},
        {10, {"19a"}},
        {16, {"1fg", "1FG"}},
        {35, {"1za", "1ZA"}},
    };
    for (const Row &row : rows) {
        for (const char *text : row.texts)
            expect_same_as_host(text, row.base);
    }
}

TEST(Strtol, InvalidBaseSetsEinvalAndUsesNothing) {
    // 1 and 37 lie just outside the valid 2 to 36. The expected results are written out here
    // instead of taken from the host.
    for (int base : {1, 37, -1, 100, INT_MIN}) {
        Converted mine = ours(" 12", base);
        EXPECT_EQ(mine.value, 0) << base;
        EXPECT_EQ(mine.used, 0) << base;
        EXPECT_EQ(mine.error, rt::ERROR_INVALID) << base;
    }
}

TEST(Strtol, NullEndIsAllowed) {
    EXPECT_EQ(rt::strtol("-17", nullptr, 10), -17);
}

TEST(Strtol, RandomTextsMatchTheHost) {
    std::mt19937 random(19800101);
    // The empty head is listed twice, so it comes up twice as often as any other.
    const char *heads[] = {"", "", " ", "\t ", "-", "+", " -", "0", "0x", "0X", "-0x", "00"};
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFXYZ  -+.";
    for (int i = 0; i < 20000; ++i) {
        std::string text = heads[random() % std::size(heads)];
        size_t length = random() % 14;
        for (size_t k = 0; k < length; ++k)
            text += digits[random() % (sizeof digits - 1)];
        // Gives 0 to 37. The two invalid bases are replaced, which leaves only bases the host
        // accepts and makes 0 and 16 more frequent.
        int base = int(random() % 38);
        if (base == 1) base = 0;
        if (base == 37) base = 16;
        expect_same_as_host(text, base);
        // Stops at the first mismatch, so one fault does not fill the log with thousands of
        // reports.
        if (HasFailure()) break;
    }
}

} // namespace
