// Texts, memory blocks and error texts against the host C library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/runtime/core.h"

namespace {

// The C standard fixes only the sign of a comparison's result, so -5 and -1 must count as equal:
// both become -1.
int sign(int x) {
    return (x > 0) - (x < 0);
}

std::string random_text(std::mt19937 &random) {
    // Few letters, so that texts often share beginnings; bytes above 127 too.
    const char letters[] = "ab\xE9";
    // Lengths run from 0 to 5, so empty texts occur as well.
    std::string text(random() % 6, 'a');
    for (char &c : text)
        c = letters[random() % 3];
    return text;
}

TEST(Strings, RandomTextsMatchTheHost) {
    std::mt19937 random(42);
    for (int i = 0; i < 5000; ++i) {
        std::string a = random_text(random), b = random_text(random);
        // From 0 to 7: a limit of 0, limits inside the texts, and limits past the end of the
        // longest one.
        size_t n = random() % 8;
        SCOPED_TRACE("\"" + a + "\" \"" + b + "\" " + std::to_string(n));
        EXPECT_EQ(rt::strlen(a.c_str()), a.size());
        EXPECT_EQ(sign(rt::strcmp(a.c_str(), b.c_str())), sign(std::strcmp(a.c_str(), b.c_str())));
        EXPECT_EQ(sign(rt::strncmp(a.c_str(), b.c_str(), n)),
                  sign(std::strncmp(a.c_str(), b.c_str(), n)));
        // memcmp does not stop at a terminator, so the length is held to the shorter text.
        size_t common = std::min(a.size(), b.size());
        EXPECT_EQ(sign(rt::memcmp(a.data(), b.data(), common)),
                  sign(std::memcmp(a.data(), b.data(), common)));
        // 0xE9 is tried as a positive int and as the int a char gives, negative where char is
        // signed. 0 must find the terminator, and 0x100 + 'a' must act as 'a', since only the low
        // byte is sought.
        for (int c : {int('a'), int('b'), 0xE9, int(char(0xE9)), 0, int('z'), 0x100 + 'a'}) {
            EXPECT_EQ(rt::strchr(a.c_str(), c), std::strchr(a.c_str(), c)) << c;
        }
        // Two texts of 5 and a terminator need 11 bytes at most.
        char joined[16];
        EXPECT_EQ(rt::strcpy(joined, a.c_str()), joined);
        EXPECT_EQ(rt::strcat(joined, b.c_str()), joined);
        EXPECT_EQ(std::string(joined), a + b);
        if (HasFailure()) break;
    }
}

TEST(Memory, CopiesMovesAndFills) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        unsigned char mine[40], theirs[40];
        for (size_t k = 0; k < sizeof mine; ++k)
            mine[k] = theirs[k] = static_cast<unsigned char>(random());
        // The largest offset plus the largest length is 19 + 19 = 38, within the 40 bytes.
        size_t from = random() % 20, to = random() % 20, n = random() % 20;
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + ", " + std::to_string(n));
        // overlapping both ways
        EXPECT_EQ(rt::memmove(mine + to, mine + from, n), mine + to);
        std::memmove(theirs + to, theirs + from, n);
        // All 40 bytes are compared, so a write outside the range shows too.
        ASSERT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);
        // A separate source, because memcpy does not allow overlap.
        unsigned char other[20];
        for (unsigned char &c : other)
            c = static_cast<unsigned char>(random());
        EXPECT_EQ(rt::memcpy(mine + to, other, n), mine + to);
        std::memcpy(theirs + to, other, n);
        ASSERT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);
        // From -500 to 499; -500, for example, has the low byte 12.
        int fill = int(random() % 1000) - 500; // only the low byte counts
        EXPECT_EQ(rt::memset(mine + to, fill, n), mine + to);
        std::memset(theirs + to, fill, n);
        ASSERT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);
    }
}

} // namespace
