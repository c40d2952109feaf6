// printf formatting against the host C library, byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>

#include "platform/dos/runtime/core.h"

namespace {

struct TextSink {
    rt::Sink sink{put};
    std::string text;

    static void put(rt::Sink *sink, char c) { reinterpret_cast<TextSink *>(sink)->text += c; }
};

struct Formatted {
    std::string text;
    int count;
};

Formatted ours(const char *format, ...) {
    TextSink out;
    va_list args;
    va_start(args, format);
    int count = rt::vformat(&out.sink, format, args);
    va_end(args);
    return {out.text, count};
}

Formatted host(const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return {std::string(buffer, size_t(count)), count};
}

#define EXPECT_SAME_AS_HOST(format, ...)                                                           \
    do {                                                                                           \
        Formatted mine = ours(format, __VA_ARGS__);                                                \
        Formatted theirs = host(format, __VA_ARGS__);                                              \
        EXPECT_EQ(mine.text, theirs.text) << "format \"" << format << "\"";                        \
        EXPECT_EQ(mine.count, theirs.count) << "format \"" << format << "\"";                      \
    } while (0)

TEST(Format, TextsAndCharacters) {
    struct Row {
        const char *format;
        const char *text;
    };
    const Row rows[] = {
        {"%s", "abc"},     {"%s", ""},          {"[%5s]", "abc"},  {"[%-5s]", "abc"},
        {"[%2s]", "abc"},  {"[%05s]", "ab"},    {"[%-05s]", "ab"}, {"[%0-5s]", "ab"},
        {"x%sy", "é\x01"}, {"[%12s]", nullptr}, {"%s", nullptr},   {"[%-8s]", nullptr},
    };
    for (const Row &row : rows)
        EXPECT_SAME_AS_HOST(row.format, row.text);

    const char *char_formats[] = {"%c", "[%3c]", "[%-3c]", "[%03c]", "%c%c"};
    for (const char *format : char_formats) {
        EXPECT_SAME_AS_HOST(format, 'x', 'y');
        EXPECT_SAME_AS_HOST(format, 0, 0xE9); // a NUL is written too
    }
}

TEST(Format, Integers) {
    const char *formats[] = {
        "%d",    "%i",     "%u",     "%x",      "%X",     "[%8d]", "[%-8d]", "[%08d]", "[%-08d]",
        "[%1d]", "[%08x]", "[%-8X]", "[%012u]", "[%00d]", "%ld",   "%li",    "%lu",    "%lx",
    };
    const int values[] = {0, 1, -1, 9, 10, -10, 255, 4096, 123456789, INT_MAX, INT_MIN, 0x7ABCDEF0};
    for (const char *format : formats) {
        bool is_long = format[1] == 'l';
        for (int value : values) {
            if (is_long && (format[2] == 'u' || format[2] == 'x'))
                EXPECT_SAME_AS_HOST(format,
                                    static_cast<unsigned long>(static_cast<unsigned>(value)));
            else if (is_long)
                EXPECT_SAME_AS_HOST(format, static_cast<long>(value));
            else
                EXPECT_SAME_AS_HOST(format, value);
        }
    }
}

// The formats the program prints.
TEST(Format, ProgramMessages) {
    EXPECT_SAME_AS_HOST("set %s=%s\n", "TODAY", "910603");
    EXPECT_SAME_AS_HOST("%s required for -%c flag", "DIFference", 'c');
    EXPECT_SAME_AS_HOST("invalid integer argument '%s' for %s", "abc", "DIFference");
    EXPECT_SAME_AS_HOST("\n\n%s will be set for %s.\n\n", "TODAY", "Wednesday June 5, 1991");
    EXPECT_SAME_AS_HOST("Error opening file: %s\n", "C:\\NO.TXT");
    EXPECT_SAME_AS_HOST("100%% of %d%%", 5);
    EXPECT_SAME_AS_HOST("%s", "no conversion after this");
}

// Outside the supported set the rest of the format is written as it stands,
// and no further argument is read.
TEST(Format, UnsupportedConversionsAreWrittenAsTheyStand) {
    struct Row {
        const char *format;
        const char *expected;
    };
    const Row rows[] = {
        {"%f", "%f"},
        {"a%5.2fb", "a%5.2fb"},
        {"%.3s %s", "%.3s %s"}, // precision is not supported
        {"%+d", "%+d"},
        {"% d", "% d"},
        {"%#x", "%#x"},
        {"%*d", "%*d"},
        {"%hd", "%hd"},
        {"%lld", "%lld"},
        {"%5%", "%5%"},
        {"%q%s%s", "%q%s%s"},
        {"end %", "end %"},
        {"end %-0", "end %-0"},
        {"%d and %p", "7 and %p"},
    };
    for (const Row &row : rows) {
        Formatted mine = ours(row.format, 7, "unread");
        EXPECT_EQ(mine.text, row.expected) << row.format;
        EXPECT_EQ(mine.count, int(mine.text.size())) << row.format;
    }
}

TEST(Format, HugeWidthsStayBounded) {
    // Four digits are exact; a longer width keeps its first four.
    EXPECT_EQ(ours("%9999d", 1).text.size(), 9999u);
    EXPECT_EQ(ours("%123456789d", 1).text.size(), 1234u);
}

// Random specifications of the supported set, with random values.
TEST(Format, RandomSpecificationsMatchTheHost) {
    std::mt19937 random(20240611);
    const char *flag_sets[] = {"", "", "-", "0", "-0", "0-", "00", "--"};
    const char conversions[] = "diuxXcs";
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto value = [&]() -> int {
        switch (pick(4)) {
        case 0:
            return pick(21) - 10;
        case 1:
            return int(random() % 100000) - 50000;
        case 2:
            return int(random());
        default:
            return pick(2) ? INT_MIN : INT_MAX;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        std::string format = pick(2) ? "<" : "";
        format += '%';
        format += flag_sets[pick(8)];
        if (pick(2)) format += std::to_string(1 + pick(25));
        char conversion = conversions[pick(7)];
        bool is_long = conversion != 'c' && conversion != 's' && pick(3) == 0;
        if (is_long) format += 'l';
        format += conversion;
        if (pick(2)) format += ">";
        const char *f = format.c_str();
        int v = value();
        if (conversion == 's') {
            std::string text(size_t(pick(12)), 'a');
            for (char &c : text)
                c = char(' ' + pick(95));
            EXPECT_SAME_AS_HOST(f, text.c_str());
        } else if (is_long && (conversion == 'd' || conversion == 'i')) {
            EXPECT_SAME_AS_HOST(f, static_cast<long>(v));
        } else if (is_long) {
            EXPECT_SAME_AS_HOST(f, static_cast<unsigned long>(static_cast<unsigned>(v)));
        } else {
            EXPECT_SAME_AS_HOST(f, v);
        }
        if (HasFailure()) break;
    }
}

} // namespace
