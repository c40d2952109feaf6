// Both updates over memory images taken on real DOS machines (MS-DOS 4.00
// and FreeDOS with their own shells and with 4DOS, AUTOEXEC.BAT, CALL,
// COMMAND /C and the prompt, FreeCOM or the program loaded into upper memory;
// see tests/dosmem/layouts). The program runs
// where the measuring program ran. ENVtype 1 must land in the block at the
// parent's PSP:2Ch, ENVtype 2 in the block at the root shell's PSP:2Ch; every
// other byte of the megabyte, batch control blocks above all, stays as it was.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "dosmem/layout.h"
#include "dosmem/memory_image.h"
#include "env_rules.h"
#include "env_test_support.h"
#include "envwriter/envwriter.h"

namespace {

struct EnvFacts {
    uint16_t segment;
    uint16_t length;
    const char *strings;      // each ended by '|'
    uint16_t tail_count;      // the word after the closing string
    const char *tail_program; // the name after a count of 1
};

struct LayoutFacts {
    const char *name;
    uint16_t program_psp;
    DosVersion dos;
    MultiplexAnswer multiplex;
    uint16_t list_segment; // the list of lists (function 52h)
    uint16_t list_offset;
    uint16_t first_mcb;
    uint16_t first_upper_mcb; // the word at the list of lists + 66h; FFFFh: none
    bool upper_mcb_kept;      // whether the image keeps that word (else it holds 0)
    uint16_t root_psp;
    EnvFacts root_env;
    uint16_t parent_psp;
    EnvFacts parent_env;
    uint16_t batch_blocks[4];
    uint16_t batch_count;
};

const LayoutFacts layouts[] = {
#include "layouts/real_layouts.inc"
};

std::vector<std::string> split_strings(const char *text) {
    std::vector<std::string> strings;
    std::string s;
    for (const char *c = text; *c; ++c) {
        if (*c == '|') {
            strings.push_back(s);
            s.clear();
        } else {
            s += *c;
        }
    }
    return strings;
}

// An image as its file holds it, with the queries answered as they were.
class LayoutImage {
  public:
    explicit LayoutImage(const LayoutFacts &facts) {
        if (!memory_image_open(&image_)) return;
        std::string path = std::string(KORVEL_LAYOUTS_DIR) + "/" + facts.name + ".img.gz";
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file) return;
        int read = gzread(file, image_.bytes, MEMORY_IMAGE_BYTES);
        gzclose(file);
        loaded_ = read == static_cast<int>(MEMORY_IMAGE_BYTES);
        image_.psp = facts.program_psp;
        image_.version = facts.dos;
        image_.multiplex = facts.multiplex;
        image_.first_mcb = facts.first_mcb;
        image_.first_upper_mcb = facts.first_upper_mcb;
    }
    ~LayoutImage() { memory_image_close(&image_); }
    LayoutImage(const LayoutImage &) = delete;
    LayoutImage &operator=(const LayoutImage &) = delete;

    bool loaded() const { return loaded_; }
    MemoryImage &image() { return image_; }
    DosMemory memory() { return memory_image_access(&image_); }
    std::string all() const {
        return std::string(reinterpret_cast<const char *>(image_.bytes), MEMORY_IMAGE_BYTES);
    }

  private:
    MemoryImage image_ = {};
    bool loaded_ = false;
};

enum class Writer { parent, root };

// A row's value: the date, or 'V's that fill the block's room exactly or go
// one byte past it, whatever room each image's block has.
enum class Value { date, exact_fit, one_past, same_length };

struct UpdateCase {
    const char *what;
    Writer writer;
    const char *name;
    Value value;
    int16_t status;
    std::string message;
};

const UpdateCase update_cases[] = {
    {"ENVtype 1, a new variable", Writer::parent, "KORVEL", Value::date, RETURNED, ""},
    {"ENVtype 1, a variable the block holds", Writer::parent, "COMSPEC", Value::date, RETURNED, ""},
    {"ENVtype 1, a new variable that fills the block exactly", Writer::parent, "KORVEL",
     Value::exact_fit, RETURNED, ""},
    {"ENVtype 1, the block too full by one byte", Writer::parent, "KORVEL", Value::one_past, 4,
     "Environment overflow - not modified\n"},
    {"ENVtype 1, a variable the block holds, filling it exactly", Writer::parent, "COMSPEC",
     Value::exact_fit, RETURNED, ""},
    {"ENVtype 1, a variable the block holds, one byte too long", Writer::parent, "COMSPEC",
     Value::one_past, 4, "Environment overflow - not modified\n"},
    {"ENVtype 2, a new variable", Writer::root, "KORVEL", Value::date, RETURNED, ""},
    {"ENVtype 2, a variable the block holds", Writer::root, "COMSPEC", Value::date, RETURNED, ""},
    {"ENVtype 2, a new variable that fills the block exactly", Writer::root, "KORVEL",
     Value::exact_fit, RETURNED, ""},
    {"ENVtype 2, the block too full by one byte", Writer::root, "KORVEL", Value::one_past, 7,
     "Not enough environment space"},
    {"ENVtype 2, filling exactly the room the old entry leaves", Writer::root, "COMSPEC",
     Value::exact_fit, RETURNED, ""},
    {"ENVtype 2, too full by one byte after removing the old entry", Writer::root, "COMSPEC",
     Value::one_past, 7, "Not enough environment space"},
    // what SvarCOM needs of every shell's block: COMSPEC's value stays put
    {"ENVtype 1, COMSPEC's value of the same length", Writer::parent, "COMSPEC", Value::same_length,
     RETURNED, ""},
    {"ENVtype 2, COMSPEC's value of the same length, in its place", Writer::root, "COMSPEC",
     Value::same_length, RETURNED, ""},
};

// The count word and, after a count of 1, the name with its NUL: the bytes
// that follow the closing string as the measurement found them.
std::string measured_tail(const EnvFacts &env) {
    std::string tail = {static_cast<char>(env.tail_count & 0xFF),
                        static_cast<char>(env.tail_count >> 8)};
    if (env.tail_count == 1) tail += std::string(env.tail_program) + '\0';
    return tail;
}

// The tail a well-formed block holds after the update, from the row: the
// measured one for a count of 0 or 1 (the facts test checks that it lies
// inside the block), else a count of 0.
std::string row_tail(const EnvFacts &env) {
    return env.tail_count <= 1 ? measured_tail(env) : std::string(2, '\0');
}

// The longest value of the key's variable that the block takes: its length
// less the strings that stay, the key and the entry's NUL, the closing empty
// string and the tail; the parent's block without strings wants a byte more.
size_t value_room(const EnvFacts &env, const std::vector<std::string> &strings,
                  const std::string &key, Writer writer) {
    size_t staying = joined(strings).size();
    size_t i = first_with_key(strings, key);
    if (i < strings.size()) staying -= strings[i].size() + 1;
    size_t used = staying + key.size() + 1 + 1 + row_tail(env).size();
    if (writer == Writer::parent && strings.empty()) ++used;
    return used < env.length ? env.length - used : 0;
}

// The MCBs of a chain of the image from `mcb` up to its 'Z', walked here by
// the signatures and sizes alone.
std::vector<uint16_t> chain_from(const MemoryImage &m, uint16_t mcb) {
    std::vector<uint16_t> chain;
    while (mcb != NO_UPPER_MEMORY) {
        uint8_t signature = memory_image_peek(&m, mcb, MCB_SIGNATURE);
        if (signature != MCB_SIGNATURE_MORE && signature != MCB_SIGNATURE_LAST) break;
        chain.push_back(mcb);
        uint32_t next = mcb + memory_image_peek_word(&m, mcb, MCB_SIZE) + 1u;
        if (signature == MCB_SIGNATURE_LAST || next > 0xFFFF) break;
        mcb = static_cast<uint16_t>(next);
    }
    return chain;
}

bool chain_holds(const std::vector<uint16_t> &chain, uint16_t mcb) {
    for (uint16_t m : chain)
        if (m == mcb) return true;
    return false;
}

TEST(RealLayoutsTest, TheFactsMatchTheImages) {
    for (const LayoutFacts &facts : layouts) {
        SCOPED_TRACE(facts.name);
        LayoutImage image(facts);
        ASSERT_TRUE(image.loaded());
        const MemoryImage &m = image.image();
        // The word before the list of lists names the first MCB, as the
        // real memory's query reads it.
        EXPECT_EQ(memory_image_peek_word(&m, facts.list_segment, facts.list_offset - 2),
                  facts.first_mcb);
        // So does the word at + 66h the first MCB of upper memory, where the
        // image keeps it; elsewhere the image holds 0 there and the row none.
        uint16_t upper_word = memory_image_peek_word(
            &m, facts.list_segment, static_cast<uint16_t>(facts.list_offset + 0x66));
        if (facts.upper_mcb_kept) {
            EXPECT_EQ(upper_word, facts.first_upper_mcb);
        } else {
            EXPECT_EQ(upper_word, 0);
            EXPECT_EQ(facts.first_upper_mcb, NO_UPPER_MEMORY);
        }
        // The program's, the parent's and the root's blocks lie on DOS's
        // chain or on upper memory's: a shell loaded high only on the latter
        // while the upper memory blocks are not linked.
        std::vector<uint16_t> chain = chain_from(m, facts.first_mcb);
        std::vector<uint16_t> upper = chain_from(m, facts.first_upper_mcb);
        for (uint16_t psp : {facts.program_psp, facts.parent_psp, facts.root_psp}) {
            EXPECT_TRUE(chain_holds(chain, mcb_of_block(psp)) ||
                        chain_holds(upper, mcb_of_block(psp)))
                << std::hex << psp;
        }
        EXPECT_EQ(memory_image_peek_word(&m, facts.program_psp, PSP_PARENT), facts.parent_psp);
        EXPECT_EQ(memory_image_peek_word(&m, facts.root_psp, PSP_ENV_SEGMENT),
                  facts.root_env.segment);
        EXPECT_EQ(memory_image_peek_word(&m, facts.parent_psp, PSP_ENV_SEGMENT),
                  facts.parent_env.segment);
        for (const EnvFacts &env : {facts.root_env, facts.parent_env}) {
            DosMemory memory = image.memory();
            EXPECT_EQ(block_length(memory, env.segment), env.length);
            // The strings, the closing empty string and the tail, all of it
            // inside the block.
            std::string strings = joined(split_strings(env.strings)) + '\0' + measured_tail(env);
            EXPECT_LE(strings.size(), env.length);
            std::string bytes(strings.size(), '\0');
            for (size_t i = 0; i < strings.size(); ++i)
                bytes[i] =
                    static_cast<char>(memory_image_peek(&m, env.segment, static_cast<uint16_t>(i)));
            EXPECT_EQ(show_bytes(bytes), show_bytes(strings));
        }
        if (facts.multiplex.ax == MULTIPLEX_SHELL_PRESENT) {
            EXPECT_EQ(facts.multiplex.cx, facts.parent_psp) << "4DOS answers for the parent";
        }
    }
}

TEST(RealLayoutsTest, EachUpdateWritesOnlyItsShellsBlock) {
    for (const LayoutFacts &facts : layouts) {
        for (const UpdateCase &c : update_cases) {
            SCOPED_TRACE(std::string(facts.name) + ": " + c.what);
            LayoutImage image(facts);
            ASSERT_TRUE(image.loaded());
            const EnvFacts &env = c.writer == Writer::parent ? facts.parent_env : facts.root_env;
            std::vector<std::string> strings = split_strings(env.strings);
            std::string key = std::string(c.name) + "=";
            bool holds = first_with_key(strings, key) < strings.size();
            ASSERT_EQ(holds, strcmp(c.name, "COMSPEC") == 0) << "the row's variable";

            size_t room = value_room(env, strings, key, c.writer);
            ASSERT_GT(room, 0u) << "the block has room for a value";
            size_t i = first_with_key(strings, key);
            std::string value = c.value == Value::date        ? "0229"
                                : c.value == Value::exact_fit ? std::string(room, 'V')
                                : c.value == Value::one_past
                                    ? std::string(room + 1, 'V')
                                    : std::string(strings[i].size() - key.size(), 'S');
            std::string entry = key + value;
            std::string before = image.all();
            uint32_t start = memory_image_address(env.segment, 0);
            std::string block = before.substr(start, env.length);
            EnvRuleResult expected = c.writer == Writer::parent
                                         ? parent_rule(block, strings, entry, key)
                                         : root_rule(block, strings, entry, key);
            ASSERT_EQ(expected.fits, c.status == RETURNED) << "the row's room";

            DosMemory memory = image.memory();
            WriterRun run = run_writer([&] {
                return c.writer == Writer::parent ? parent_env_set(memory, c.name, value.c_str())
                                                  : root_env_set(memory, c.name, value.c_str());
            });

            if (c.status == RETURNED)
                expect_returned(run);
            else
                expect_ended(run, c.status, c.message);
            std::string after = image.all();
            std::string now = after.substr(start, env.length);
            EXPECT_EQ(show_bytes(now), show_bytes(expected.block));
            // Well formed whatever the outcome: the strings the rule leaves,
            // the closing empty string, then the count word and name that
            // the measurement found after the old one.
            std::vector<std::string> left = env_strings(now);
            EXPECT_EQ(left, expected.strings);
            size_t end = joined(left).size();
            std::string tail = row_tail(env);
            EXPECT_EQ(show_bytes(now.substr(end, 1 + tail.size())), show_bytes('\0' + tail));
            if (c.status == RETURNED) {
                size_t at = first_with_key(left, key);
                EXPECT_TRUE(at < left.size() && left[at] == entry) << "the entry went in";
                if (keeps_comspec(strings, entry, key, c.writer == Writer::root)) {
                    EXPECT_EQ(comspec_value_offset(left), comspec_value_offset(strings))
                        << "COMSPEC's value moved";
                }
            }
            if (c.value == Value::exact_fit) {
                EXPECT_EQ(end + 1 + tail.size(), env.length) << "not a byte left free";
            }
            // Nothing else of the megabyte changed: PSPs, MCBs, the other
            // environments and every batch control block.
            EXPECT_EQ(after.substr(0, start), before.substr(0, start));
            EXPECT_EQ(after.substr(start + env.length), before.substr(start + env.length));
            for (uint16_t i = 0; i < facts.batch_count; ++i) {
                uint32_t batch = memory_image_address(facts.batch_blocks[i], 0);
                EXPECT_EQ(after.substr(batch, 48), before.substr(batch, 48))
                    << "batch control block " << i;
            }
            if (after == before) {
                EXPECT_EQ(image.image().write_count, 0u) << "nothing written";
            }
        }
    }
}

} // namespace
