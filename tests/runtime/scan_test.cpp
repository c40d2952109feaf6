// scanf against the host C library: what is stored, the count, and what is
// left unread.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>

#include "platform/dos/runtime/core.h"

namespace {

struct TextSource {
    rt::Source source{get, rt::END_OF_FILE};
    std::string text;
    size_t at = 0;

    static int get(rt::Source *source) {
        TextSource *self = reinterpret_cast<TextSource *>(source);
        return self->at < self->text.size() ? uint8_t(self->text[self->at++]) : rt::END_OF_FILE;
    }
};

constexpr int UNSET = -7777;

struct Scanned {
    int result;
    int numbers[3];
    std::string rest; // what a later read gets
};

int scan_with(rt::Source *source, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = rt::vscan(source, format, args);
    va_end(args);
    return result;
}

Scanned ours(const std::string &input, const char *format) {
    TextSource in;
    in.text = input;
    Scanned s{0, {UNSET, UNSET, UNSET}, ""};
    s.result = scan_with(&in.source, format, &s.numbers[0], &s.numbers[1], &s.numbers[2]);
    for (int c; (c = rt::source_get(&in.source)) != rt::END_OF_FILE;)
        s.rest += char(c);
    return s;
}

Scanned host(const std::string &input, const char *format) {
    Scanned s{0, {UNSET, UNSET, UNSET}, ""};
    FILE *file = tmpfile();
    fwrite(input.data(), 1, input.size(), file);
    rewind(file);
    s.result = fscanf(file, format, &s.numbers[0], &s.numbers[1], &s.numbers[2]);
    for (int c; (c = fgetc(file)) != EOF;)
        s.rest += char(c);
    fclose(file);
    return s;
}

void expect_same_as_host(const std::string &input, const char *format) {
    Scanned mine = ours(input, format);
    Scanned theirs = host(input, format);
    SCOPED_TRACE("input \"" + input + "\", format \"" + format + "\"");
    // The runtime's scan counts what it stored and never reports the end of
    // the input apart: where the host says EOF, nothing was stored.
    EXPECT_EQ(mine.result, theirs.result == EOF ? 0 : theirs.result);
    EXPECT_EQ(mine.numbers[0], theirs.numbers[0]);
    EXPECT_EQ(mine.numbers[1], theirs.numbers[1]);
    EXPECT_EQ(mine.numbers[2], theirs.numbers[2]);
    EXPECT_EQ(mine.rest, theirs.rest);
}

TEST(Scan, DateEntry) {
    const char *inputs[] = {
        // whole dates
        "12/31/1988\n",
        "2/29/1992",
        "  12/ 31/\t-88x",
        "+1/-2/+3",
        "007/08/09",
        // partial input: the numbers not read keep their values
        "12/31\n",
        "12/",
        "12",
        "12 /31",
        "12/x",
        "",
        "   \n",
        "/12/31",
        "x",
        "-",
        "-x",
        "+-5",
        "1/-",
        "1/+/2",
        "0x10/1/1",
        // beyond 32 bits the low 32 bits are kept, as on the host
        "99999999999/4294967296/-2147483649",
    };
    for (const char *input : inputs)
        expect_same_as_host(input, "%d/%d/%d");
}

TEST(Scan, Directives) {
    struct Row {
        const char *input;
        const char *format;
    };
    const Row rows[] = {
        // white space in the format matches any amount, none included
        {"5 6", "%d %d"},
        {"56", "%d %d"},
        {"5 \n\t 6", "%d %d"},
        {"5 ", "%d "},
        {"5", "%d "},
        {"", " "},
        {"", ""},
        {"abc", ""},
        // literal characters match themselves only, with no white space skipped
        {"x5", "x%d"},
        {" x5", "x%d"},
        {"x 5", "x%d"},
        {"x", "x%d"},
        {"", "x%d"},
        {"5/", "%d/"},
        {"5 /", "%d/"},
        {"5/6", "%d / %d"},
        {"5/6/7/8", "%d/%d"},
        {"567", "%d%d"},
    };
    for (const Row &row : rows)
        expect_same_as_host(row.input, row.format);
}

// The byte read ahead before a literal that does not match, or before an
// empty format, is given back: a later read still gets it.
TEST(Scan, TheByteReadAheadIsGivenBack) {
    const char *formats[] = {"", "x", "/%d", "7/%d"};
    for (const char *format : formats) {
        Scanned s = ours("5/6", format);
        EXPECT_EQ(s.result, 0) << format;
        EXPECT_EQ(s.numbers[0], UNSET) << format;
        EXPECT_EQ(s.rest, "5/6") << format;
    }
}

TEST(Scan, RandomInputsMatchTheHost) {
    std::mt19937 random(7031988);
    const char alphabet[] = "0123456789012345678901234567890123456789//// \n\t-+x";
    const char *formats[] = {"%d/%d/%d", "%d",  " %d", "%d %d",   "%d/",
                             "/%d",      "x%d", " ",   "%d / %d", "%d%d%d"};
    for (int i = 0; i < 3000; ++i) {
        std::string input(size_t(random() % 15), ' ');
        for (char &c : input)
            c = alphabet[random() % (sizeof alphabet - 1)];
        expect_same_as_host(input, formats[random() % std::size(formats)]);
        if (HasFailure()) break;
    }
}

TEST(Source, GivesBackOneByte) {
    TextSource in;
    in.text = "ab";
    EXPECT_EQ(rt::source_get(&in.source), 'a');
    EXPECT_EQ(rt::source_unget(rt::END_OF_FILE, &in.source), rt::END_OF_FILE);
    EXPECT_EQ(rt::source_unget('z', &in.source), 'z');
    EXPECT_EQ(rt::source_unget('y', &in.source), rt::END_OF_FILE) << "a second byte";
    EXPECT_EQ(rt::source_get(&in.source), 'z');
    EXPECT_EQ(rt::source_unget(-23, &in.source), 0xE9) << "given back as unsigned char";
    EXPECT_EQ(rt::source_get(&in.source), 0xE9);
    EXPECT_EQ(rt::source_get(&in.source), 'b');
    EXPECT_EQ(rt::source_get(&in.source), rt::END_OF_FILE);
}

} // namespace
