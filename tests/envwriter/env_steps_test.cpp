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

} // namespace
