// The two walks over a block copy that both updates share.
#include "envwriter/env_steps.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "image_fixture.h"

namespace {

struct EndCase {
    std::string text; // '|' for NUL; its length is the block's
    int32_t end;
};

const EndCase end_cases[] = {
    {"|", 0},
    {"|A=1", 0}, // what follows the closing string is free space
    {"A=1||", 4},
    {"A=1|B=2||~~", 8},
    // no closing empty string inside the length
    {"", -1},
    {"A=1", -1},
    {"A=1|", -1},
    {"A=1|B=2|", -1},
};

TEST(EnvStepsTest, ClosingStringInsideTheLength) {
    for (const EndCase &c : end_cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = nul_text(c.text);
        // a NUL just past the length must not count
        std::string padded = bytes + std::string(2, '\0');
        EXPECT_EQ(env_strings_end(padded.data(), static_cast<uint16_t>(bytes.size())), c.end);
    }
}

struct FindCase {
    const char *key;
    int32_t at;
};

const FindCase find_cases[] = {
    {"A=", 0},      {"NAME=", 4}, // the first of two
    {"name=", 11},                // case-sensitive
    {"NAMEX=", 18}, {"NAM", 4},   // a bare prefix is a prefix too; callers end keys in "="
    {"B=", -1},     {"Z=", -1},   // past the closing string
};

TEST(EnvStepsTest, FindEnvString) {
    std::string block = nul_text("A=1|NAME=x|name=y|NAMEX=z|NAME=2||Z=9|");
    for (const FindCase &c : find_cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(find_env_string(block.data(), static_cast<uint16_t>(block.size()), c.key,
                                  static_cast<uint16_t>(strlen(c.key))),
                  c.at);
    }
    std::string empty = nul_text("|Z=9|");
    EXPECT_EQ(find_env_string(empty.data(), 5, "Z=", 2), -1);
}

struct RemoveCase {
    const char *used; // '|' for NUL: the strings, the closing string and the tail
    const char *key;
    const char *after; // the used bytes that are left
    uint16_t removed;
    uint16_t at; // where the removed string began; 999: *at untouched
};

const RemoveCase remove_cases[] = {
    {"A=1|NAME=x|B=2||~~", "NAME=", "A=1|B=2||~~", 7, 4},
    {"NAME=1|NAME=2||", "NAME=", "NAME=2||", 7, 0},         // only the first of two
    {"A=1|NAME=x||\x01|P|", "NAME=", "A=1||\x01|P|", 7, 4}, // the tail moves with them
    {"A=1|name=x||", "NAME=", "A=1|name=x||", 0, 999},      // case-sensitive: untouched
    {"A=1||NAME=x|", "NAME=", "A=1||NAME=x|", 0, 999},      // free space is no string
};

// The bytes after the entry move down; the ones it frees at the end of the
// used bytes are the caller's to clear, and nothing past them is touched.
TEST(EnvStepsTest, RemoveEnvEntry) {
    for (const RemoveCase &c : remove_cases) {
        SCOPED_TRACE(c.used);
        std::string used = nul_text(c.used);
        std::string bytes = used + "##";
        std::string key = c.key;
        uint16_t at = 999;
        EXPECT_EQ(remove_env_entry(bytes.data(), static_cast<uint16_t>(used.size()), key.c_str(),
                                   static_cast<uint16_t>(key.size()), &at),
                  c.removed);
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(show_bytes(bytes.substr(0, used.size() - c.removed)),
                  show_bytes(nul_text(c.after)));
        EXPECT_EQ(bytes.substr(used.size()), "##");
    }
}

struct EntryCase {
    const char *block; // up to its closing string
    const char *name;
    uint16_t at;
    uint16_t size;
};

const EntryCase entry_cases[] = {
    {"A=1|NAME=x|NAME=y||", "NAME", 4, 7}, // the first of two
    {"A=1|NAME=x||", "name", 4, 7},        // the name is upper-cased for the match
    {"A=1|name=x||", "NAME", 11, 0},       // an entry in lower case is no match
    {"NAMEX=1|NAME||", "NAME", 13, 0},     // neither a longer name nor one without "="
    {"||", "NAME", 0, 0},                  // an empty block
};

TEST(EnvStepsTest, FindEnvEntry) {
    for (const EntryCase &c : entry_cases) {
        SCOPED_TRACE(c.block);
        std::string bytes = nul_text(c.block);
        int32_t end = env_strings_end(bytes.data(), static_cast<uint16_t>(bytes.size()));
        ASSERT_GE(end, 0);
        uint16_t size = 99;
        EXPECT_EQ(find_env_entry(bytes.data(), static_cast<uint16_t>(end), c.name, &size), c.at);
        EXPECT_EQ(size, c.size);
    }
}

struct PlaceCase {
    const char *used; // '|' for NUL: the strings, the closing string and the tail
    uint16_t at;
    uint16_t size; // the bytes at `at` that the entry replaces
    const char *after;
};

const PlaceCase place_cases[] = {
    {"A=1|NAME=x|B=2||~~", 4, 7, "A=1|NAME=new|B=2||~~"},   // longer: the rest moves on
    {"A=1|NAME=abcdef|B=2||", 4, 12, "A=1|NAME=new|B=2||"}, // shorter: it moves back
    {"A=1||\x01|P|", 4, 0, "A=1|NAME=new||\x01|P|"},        // after the last string, tail moved
    {"|||", 0, 0, "NAME=new||||"}, // into an empty block: its closing string and a count of 0
};

// The entry and its NUL take the place of `size` bytes; the used bytes after
// them move with it, and no byte past the new used ones is touched.
TEST(EnvStepsTest, PlaceEnvEntry) {
    for (const PlaceCase &c : place_cases) {
        SCOPED_TRACE(c.used);
        std::string used = nul_text(c.used);
        std::string after = nul_text(c.after);
        std::string bytes = used + std::string(after.size() - used.size() + c.size, '#') + "##";
        std::string entry = "NAME=new";
        EnvWork work = {};
        work.copy = bytes.data();
        work.entry = entry.data();
        work.entry_length = static_cast<uint32_t>(entry.size());
        place_env_entry(&work, c.at, c.size, static_cast<uint16_t>(used.size()));
        EXPECT_EQ(show_bytes(bytes.substr(0, after.size())), show_bytes(after));
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "##");
    }
}

} // namespace
