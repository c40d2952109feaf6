// Both updates over two layouts rebuilt from measurements that no image
// holds: SvarCOM, which reloads itself after a program from the file named
// at the offset of COMSPEC's value that it noted before the program ran, and
// MS-DOS 2.00, whose INT 2Fh vector is 0000:0000.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosmem/layout.h"
#include "env_rules.h"
#include "env_test_support.h"
#include "envwriter/envwriter.h"

namespace {

enum class Writer { parent, root };

int16_t run_update(Writer writer, const DosMemory &memory, const char *name, const char *value) {
    return writer == Writer::parent ? parent_env_set(memory, name, value)
                                    : root_env_set(memory, name, value);
}

// SvarCOM as the root shell: programs get 10h = 16h = it, and its PSP:2Ch is
// the root environment, so both updates edit SVARENV. After every program it
// moves COMSPEC to the end of its block: the first store of A1 went after
// COMSPEC, and COMSPEC then moved after it.
Situation svarcom(const std::string &env) {
    Situation s;
    s.blocks = {
        program("SVAR", {.env = "SVARENV", .paragraphs = 0x40}),
        environment("SVARENV", "SVAR", 6, env),
        environment("OWN_ENV", "KORVEL", 2, "PATH=A:\\||"),
        program("KORVEL", {.parent = "SVAR", .breaks_to = "SVAR", .env = "OWN_ENV"}),
        free_block(0x2000),
    };
    s.running = "KORVEL";
    s.dos = {7, 10};
    return s;
}

const char COMSPEC[] = "COMSPEC=A:\\COMMAND.COM";
const char MOVES[] = "COMSPEC would move - not modified; SET name= first\n";

struct ComspecCase {
    const char *what;
    Writer writer;
    const char *mcb_name; // the shell's block, as its MCB names it
    std::string before;   // the strings of SVARENV, '|' after each
    const char *name;
    const char *value;
    std::string after; // the strings afterwards; "" nothing written
    int16_t status = RETURNED;
};

const std::string A1_FIRST = std::string("PATH=A:\\|A1=1226|") + COMSPEC + "|";
const std::string COMSPEC_FIRST = std::string("PATH=A:\\|") + COMSPEC + "|A1=1226|";

const ComspecCase comspec_cases[] = {
    // nothing before COMSPEC changes its length
    {"ENVtype 1, a new name goes after COMSPEC", Writer::parent, "SVARCOM", A1_FIRST, "A2", "1226",
     A1_FIRST + "A2=1226|"},
    {"ENVtype 2, a new name goes after COMSPEC", Writer::root, "SVARCOM", A1_FIRST, "A2", "1226",
     A1_FIRST + "A2=1226|"},
    {"ENVtype 1, the same length in place", Writer::parent, "SVARCOM", A1_FIRST, "A1", "1227",
     std::string("PATH=A:\\|A1=1227|") + COMSPEC + "|"},
    // regression: the root update took the entry out and appended it, so
    // even the same value shifted COMSPEC and SvarCOM's second load failed
    {"ENVtype 2, the same length in place", Writer::root, "SVARCOM", A1_FIRST, "A1", "1226",
     A1_FIRST},
    {"ENVtype 1, an entry after COMSPEC changes as before", Writer::parent, "SVARCOM",
     COMSPEC_FIRST, "A1", "261226", std::string("PATH=A:\\|") + COMSPEC + "|A1=261226|"},
    {"ENVtype 2, an entry after COMSPEC changes as before", Writer::root, "SVARCOM",
     COMSPEC_FIRST + "B=1|", "A1", "261226",
     std::string("PATH=A:\\|") + COMSPEC + "|B=1|A1=261226|"},
    {"ENVtype 1, COMSPEC itself of another length stays where it was", Writer::parent, "SVARCOM",
     A1_FIRST, "COMSPEC", "C:\\SVARCOM\\COMMAND.COM",
     "PATH=A:\\|A1=1226|COMSPEC=C:\\SVARCOM\\COMMAND.COM|"},
    // a length change before COMSPEC: SvarCOM would load from the middle of
    // a string, so nothing is written
    {"ENVtype 1, a longer value before COMSPEC", Writer::parent, "SVARCOM", A1_FIRST, "A1",
     "261226", "", 10},
    {"ENVtype 1, a shorter value before COMSPEC", Writer::parent, "SVARCOM", A1_FIRST, "A1", "1",
     "", 10},
    {"ENVtype 2, a longer value before COMSPEC", Writer::root, "SVARCOM", A1_FIRST, "A1", "261226",
     "", 10},
    {"ENVtype 2, COMSPEC itself of another length would move to the end", Writer::root, "SVARCOM",
     A1_FIRST, "COMSPEC", "C:\\SVARCOM\\COMMAND.COM", "", 10},
    // the key is "COMSPEC=" whole: a COMSPECX= string is another variable,
    // before COMSPEC or without it
    {"ENVtype 1, COMSPECX= first, a longer value before COMSPEC", Writer::parent, "SVARCOM",
     "COMSPECX=1|" + A1_FIRST, "A1", "261226", "", 10},
    {"ENVtype 2, COMSPECX= first, a longer value before COMSPEC", Writer::root, "SVARCOM",
     "COMSPECX=1|" + A1_FIRST, "A1", "261226", "", 10},
    {"ENVtype 1, a longer value before COMSPECX= alone", Writer::parent, "SVARCOM",
     "PATH=A:\\|A1=1226|COMSPECX=1|", "A1", "261226", "PATH=A:\\|A1=261226|COMSPECX=1|"},
    // other shells do not keep the offset: the update goes on as before
    {"ENVtype 1 under another shell", Writer::parent, "COMMAND", A1_FIRST, "A1", "261226",
     std::string("PATH=A:\\|A1=261226|") + COMSPEC + "|"},
    {"ENVtype 2 under another shell", Writer::root, "COMMAND", A1_FIRST, "A1", "261226",
     std::string("PATH=A:\\|") + COMSPEC + "|A1=261226|"},
};

TEST(MeasuredShellsTest, SvarComKeepsComspecWhereItWas) {
    for (const ComspecCase &c : comspec_cases) {
        SCOPED_TRACE(c.what);
        ImageFixture f(svarcom(c.before + "|"));
        std::string name = std::string(c.mcb_name) + std::string(8 - strlen(c.mcb_name), '\0');
        f.poke(f.mcb("SVAR"), MCB_NAME, name);
        std::string before = f.bytes("SVARENV");
        std::string own_before = f.bytes("OWN_ENV");

        WriterRun run =
            run_writer([&] { return run_update(c.writer, f.memory(), c.name, c.value); });

        std::string now = f.bytes("SVARENV");
        if (c.status == RETURNED) {
            expect_returned(run);
            EXPECT_EQ(show_bytes(joined(env_strings(now))), show_bytes(nul_text(c.after)));
            if (c.mcb_name == std::string("SVARCOM")) {
                EXPECT_EQ(comspec_value_offset(env_strings(now)),
                          comspec_value_offset(env_strings(before)))
                    << "COMSPEC's value moved";
            }
        } else {
            expect_ended(run, c.status, MOVES);
            EXPECT_EQ(show_bytes(now), show_bytes(before));
            EXPECT_EQ(f.writes(), std::vector<uint32_t>{});
        }
        EXPECT_EQ(f.writes_outside("SVARENV"), "");
        EXPECT_EQ(f.bytes("OWN_ENV"), own_before);
    }
}

// MS-DOS 2.00 as its own DEBUG showed it: the root COMMAND.COM at 05C7h, its
// 10h and 16h itself and 2Ch 0, its environment the block right after its
// program, the batch state of AUTOEXEC.BAT in a 3-paragraph block the root
// owns after that, and the program with 16h = the root and its own copy at
// 2Ch. DOS 2.00 has no multiplex interrupt: its vector is 0000:0000.
Situation msdos2() {
    Situation s;
    s.first_mcb = 0x05C6;
    s.blocks = {
        program("COMMAND", {.paragraphs = 0xAC}),
        environment("ROOT_ENV", "COMMAND", 10, "PATH=|COMSPEC=\\COMMAND.COM||"),
        environment("BATCH", "COMMAND", 3, "A:\\AUTOEXEC.BAT|"),
        environment("OWN_ENV", "KORVEL", 10, "PATH=|COMSPEC=\\COMMAND.COM||"),
        program("KORVEL", {.parent = "COMMAND", .breaks_to = "COMMAND", .env = "OWN_ENV"}),
        free_block(0x2000),
    };
    s.running = "KORVEL";
    s.dos = {2, 0};
    s.multiplex_handler = false;
    return s;
}

struct Dos2Case {
    const char *what;
    Writer writer;
    std::vector<std::pair<const char *, const char *>> stores; // in the order of a run
    std::string after;                                         // ROOT_ENV's strings afterwards
};

const Dos2Case dos2_cases[] = {
    {"ENVtype 1: V, then V2 after it",
     Writer::parent,
     {{"V", "1226"}, {"V2", "1227"}},
     "PATH=|COMSPEC=\\COMMAND.COM|V=1226|V2=1227|"},
    {"ENVtype 1: V replaced where it stands",
     Writer::parent,
     {{"V", "1226"}, {"V", "261226"}},
     "PATH=|COMSPEC=\\COMMAND.COM|V=261226|"},
    {"ENVtype 2: the upward scan finds the block after the root",
     Writer::root,
     {{"V", "1226"}, {"V", "261226"}},
     "PATH=|COMSPEC=\\COMMAND.COM|V=261226|"},
};

TEST(MeasuredShellsTest, MsDos2AsksNoMultiplexQuery) {
    for (const Dos2Case &c : dos2_cases) {
        SCOPED_TRACE(c.what);
        ImageFixture f(msdos2());
        ASSERT_EQ(f.segment("COMMAND"), 0x05C7);
        ASSERT_EQ(f.mcb("ROOT_ENV"), 0x0673);
        std::string batch = f.bytes("BATCH"), own = f.bytes("OWN_ENV");
        for (const auto &[name, value] : c.stores) {
            SCOPED_TRACE(name);
            expect_returned(
                run_writer([&] { return run_update(c.writer, f.memory(), name, value); }));
        }
        EXPECT_EQ(show_bytes(joined(env_strings(f.bytes("ROOT_ENV")))),
                  show_bytes(nul_text(c.after)));
        EXPECT_EQ(f.image().query_count, 0u) << "INT 2Fh through a null vector";
        EXPECT_EQ(f.writes_outside("ROOT_ENV"), "");
        EXPECT_EQ(f.bytes("BATCH"), batch);
        EXPECT_EQ(f.bytes("OWN_ENV"), own);
    }
}

} // namespace
