// printf formatting against the host C library, byte for byte.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>

#include "platform/dos/runtime/core.h"

namespace {

// The sink has to stay the first member: put gets only the address of the rt::Sink and casts it
// back to the TextSink around it, which works only while both begin at the same address.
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
    // Host results must fit in 512 bytes, since vsnprintf returns the full length even when it
    // cuts the text. The string is built from that length and not up to the first NUL, so a NUL
    // written by %c is compared too.
    char buffer[512];
    va_list args;
    va_start(args, format);
    int count = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return {std::string(buffer, size_t(count)), count};
}

// The arguments are expanded twice, once for each formatter, so they must have no side effects.
#define EXPECT_SAME_AS_HOST(format, ...)                                                           \
    do {                                                                                           \
        Formatted mine = ours(format, __VA_ARGS__);                                                \
        Formatted theirs = host(format, __VA_ARGS__);                                              \
        EXPECT_EQ(mine.text, theirs.text) << "format \"" << format << "\"";                        \
        EXPECT_EQ(mine.count, theirs.count) << "format \"" << format << "\"";                      \
    } while (0)

TEST(Format, TextsAndCharacters) {
    const char *texts[] = {"abc", "", "\xE9\x01", nullptr};
    for (const char *text : texts) {
        EXPECT_SAME_AS_HOST("%s", text);
        EXPECT_SAME_AS_HOST("x%sy", text);
        EXPECT_SAME_AS_HOST("%s%s", text, text);
    }

    const char *char_formats[] = {"%c", "[%c]", "%c%c"};
    for (const char *format : char_formats) {
        // The formats with a single %c leave the second argument unread, which C allows.
        EXPECT_SAME_AS_HOST(format, 'x', 'y');
        EXPECT_SAME_AS_HOST(format, 0, 0xE9); // a NUL is written too
    }
    EXPECT_SAME_AS_HOST("100%% %s %%%c%%", "of", 'x');
}

// The formats the program prints.
TEST(Format, ProgramMessages) {
    EXPECT_SAME_AS_HOST("set %s=%s\n", "TODAY", "910603");
    EXPECT_SAME_AS_HOST("%s required for -%c flag", "DIFference", 'c');
    EXPECT_SAME_AS_HOST("invalid integer argument '%s' for %s", "abc", "DIFference");
    EXPECT_SAME_AS_HOST("\n\n%s will be set for %s.\n\n", "TODAY", "Wednesday June 5, 1991");
    EXPECT_SAME_AS_HOST("Error opening file: %s\n", "C:\\NO.TXT");
    EXPECT_SAME_AS_HOST("Usage: %s", "KORVEL");
    EXPECT_SAME_AS_HOST("%s", "no conversion after this");
}

// After a "%" any byte but "s", "c" and "%" is written alone, without the
// "%", and reads no argument; a "%" that ends the format is dropped. Flags,
// widths and numbers are not supported.
TEST(Format, UnsupportedConversionsLeaveTheirLetters) {
    struct Row {
        const char *format;
        const char *expected;
    };
    // In "%5%" the first "%" is dropped and "5" written, then the last "%" ends the format and is
    // dropped as well. In "%x %s" the "x" takes no argument, so %s still gets "unread".
    const Row rows[] = {
        {"%f", "f"},
        {"a%5.2fb", "a5.2fb"},
        {"%d", "d"},
        {"%x %s", "x unread"},
        {"[%5s]", "[5s]"},
        {"[%-3c]", "[-3c]"},
        {"%ld", "ld"},
        {"%5%", "5"},
        {"%q%s", "qunread"},
        {"end %", "end "},
        {"%s and %d then", "unread and d then"},
        {"%c%i", "\x07i"},
    };
    for (const Row &row : rows) {
        Formatted mine = ours(row.format, "unread");
        // Only the "%c%i" row has 'c' as its second byte; its argument has to be an int, and 7
        // gives the expected \x07.
        if (row.format[1] == 'c') mine = ours(row.format, 7);
        EXPECT_EQ(mine.text, row.expected) << row.format;
        EXPECT_EQ(mine.count, int(mine.text.size())) << row.format;
    }
}

// Random mixtures of literal text, "%%" and two conversions %s or %c.
TEST(Format, RandomFormatsMatchTheHost) {
    // The fixed seed gives the same sequence on each run, so a mismatch can be reproduced.
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Appends up to three pieces. The plain characters stop at '$', one short of '%', so a percent
    // sign gets in only as "%%" and cannot start a conversion that has no argument.
    auto literals = [&](std::string &format) {
        for (int n = pick(4); n > 0; --n) {
            if (pick(4) == 0)
                format += "%%";
            else
                format += char(' ' + pick(5)); // ' ' .. '$'
        }
    };
    for (int i = 0; i < 5000; ++i) {
        std::string format;
        bool is_text[2];
        std::string texts[2];
        int chars[2];
        for (int k = 0; k < 2; ++k) {
            literals(format);
            is_text[k] = pick(2) != 0;
            format += is_text[k] ? "%s" : "%c";
            texts[k].assign(size_t(pick(12)), 'a');
            // Bytes 1 to 255 only, because a 0 would end the C string early. The values for %c may
            // be 0.
            for (char &c : texts[k])
                c = char(1 + pick(255));
            chars[k] = pick(256);
        }
        literals(format);
        const char *f = format.c_str();
        // Argument types are fixed at compile time while the conversions are drawn at run time, so
        // each pairing of %s and %c needs its own call.
        if (is_text[0] && is_text[1])
            EXPECT_SAME_AS_HOST(f, texts[0].c_str(), texts[1].c_str());
        else if (is_text[0])
            EXPECT_SAME_AS_HOST(f, texts[0].c_str(), chars[1]);
        else if (is_text[1])
            EXPECT_SAME_AS_HOST(f, chars[0], texts[1].c_str());
        else
            EXPECT_SAME_AS_HOST(f, chars[0], chars[1]);
        // One mismatch is enough; going on could repeat the same report thousands of times.
        if (HasFailure()) break;
    }
}

} // namespace
