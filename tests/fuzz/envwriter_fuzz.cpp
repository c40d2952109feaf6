// Both writers over generated images of two kinds.
//
// Shaped images are nestings of shells as real DOS lays them out: a root
// that names itself (MS-DOS, 4DOS) or saves a segment below the chain
// (FreeCOM), shells that save their PSP or their code segment in the programs
// they start, batch control blocks between the root's block and its
// environment, the root's environment last of all, the multiplex answer of
// 4DOS; shells loaded high, in upper memory after conventional memory's last
// block, found only where the chain lookup goes on there (DOS 5 and later,
// when the list of lists names it, or with the blocks linked); and now and
// then one fault the generator knows the effect of, the program's own PSP
// as its parent or as the end of the walk among them. The generator knows
// which block each update must edit, so the expected status and bytes come
// from the situation: only the block at the chosen shell's PSP:2Ch is
// written, and no other byte of the image changes.
//
// Random images are chains of programs, environment and other blocks with
// random links, owners, signatures and contents, stray MCB-like paragraphs,
// random DOS versions, upper memory and multiplex answers. There each writer
// must end (libFuzzer's timeout watches that) and may write only inside a
// block that some PSP of the image other than the program's own records at
// 2Ch (or, for a PSP that records none, the block its rule falls back on),
// with the bytes the update rule gives.
//
// Blocks often carry a tail after their closing empty string: a count word
// and a program name, stale bytes, or a count that is none. Every block
// written must be well formed afterwards: its closing string inside it, and
// after that the old block's tail when it was valid, else a count of 0.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dosmem/layout.h"
#include "env_rules.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"
#include "image_fixture.h"
#include "platform/exit_status.h"
#include "test_platform.h"

namespace {

constexpr int16_t RETURNED = -1;

[[noreturn]] void broken(const char *what, const std::string &detail = "") {
    fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    abort();
}

void require(bool holds, const char *what, const std::string &detail = "") {
    if (!holds) broken(what, detail);
}

std::string hex_segment(uint16_t segment) {
    char text[8];
    snprintf(text, sizeof text, "%04Xh", segment);
    return text;
}

// ---- building a random situation ----

const char *const WORDS[] = {
    "NAME=old", "NAME=",        "name=x", "NAME",    "NAMEX=1",      "A=1",
    "A=B=C",    "N=",           "=",      "NAME2=9", "PATH=C:\\DOS", "COMSPEC=A:\\COMMAND.COM",
    "COMSPEC",  "NAME=oldvalue"};
constexpr size_t LAST_WORD = std::size(WORDS) - 1;

const char *const PROGRAM_NAMES[] = {"C:\\COMMAND.COM", "A:\\FREECOM.COM", "4DOS", ""};

// What may follow the closing empty string: a count word and that many
// strings (a program name), stale bytes, or a count that is none of 0 and 1.
// `room` bytes are left in the block; a name of that many bytes runs past it.
std::string random_tail(FuzzedDataProvider &in, uint32_t room) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: // a COMMAND /C child's block and 4DOS's
        return std::string("\x01\0", 2) + PROGRAM_NAMES[in.ConsumeIntegralInRange(0, 3)] + '\0';
    case 1:
        return std::string(2, '\0') + std::string(6, '\xFE');
    case 2: // what FreeCOM 0.84 left there
        return std::string(2, '\0') + "\xFD\xFF\xFF\xB0 \xAA\xFE\xC9";
    case 3:
        return std::string("\x02\0", 2) + "A.COM" + '\0' + "B" + '\0';
    case 4:
        return std::string("\x01\0", 2) + std::string(room, 'P');
    case 5: // a count with a high byte
        return std::string("\x01\x01X", 3) + '\0';
    default: // the fill
        return "";
    }
}

// Strings that end where the block's end cuts off the count word after
// them: the closing empty string at its last byte, or at the one before with
// one byte of the word. The strings so far are `text`; false when they leave
// too little room for the string that pads them there.
bool cut_count_word(FuzzedDataProvider &in, std::string *text, uint32_t bytes) {
    uint32_t inside = in.ConsumeIntegralInRange<uint32_t>(0, 1); // bytes of the word in the block
    if (bytes < text->size() + 4 + inside) return false;
    // "P=" and p's up to the closing string's offset
    *text += "P=" + std::string(bytes - inside - 1 - text->size() - 3, 'p') + '\0';
    *text += '\0';
    if (inside) *text += in.ConsumeBool() ? '\x01' : '\0';
    return true;
}

std::string random_env_text(FuzzedDataProvider &in, uint32_t bytes) {
    std::string text;
    if (in.ConsumeBool()) {
        text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<uint32_t>(0, bytes));
    } else {
        int count = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < count; ++i)
            text += std::string(WORDS[in.ConsumeIntegralInRange<size_t>(0, LAST_WORD)]) + '\0';
        if (in.ConsumeIntegralInRange(0, 7) != 7 || !cut_count_word(in, &text, bytes)) {
            text += '\0';
            text += random_tail(in, bytes > text.size() ? bytes - static_cast<uint32_t>(text.size())
                                                        : 0);
        }
    }
    if (text.size() > bytes) text.resize(bytes);
    return text;
}

// What lies after the text: zeros, stale bytes, or FEh as some DOSes fill.
char random_fill(FuzzedDataProvider &in) {
    const char fills[] = {0, '~', '\xFE'};
    return fills[in.ConsumeIntegralInRange(0, 2)];
}

// A label of the blocks so far or later, a segment inside one (where a
// program's code lies), a hex segment, or "" (the default).
std::string random_reference(FuzzedDataProvider &in, const std::vector<std::string> &labels) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return "";
    case 1:
        return hex_segment(in.ConsumeIntegral<uint16_t>());
    case 2:
        return labels[in.ConsumeIntegralInRange<size_t>(0, labels.size() - 1)] + "+10h";
    default:
        return labels[in.ConsumeIntegralInRange<size_t>(0, labels.size() - 1)];
    }
}

Situation random_situation(FuzzedDataProvider &in) {
    Situation s;
    s.first_mcb = in.ConsumeIntegralInRange<uint16_t>(0x0060, 0x8000);
    s.dos = {in.ConsumeIntegralInRange<uint8_t>(2, 7), in.ConsumeIntegral<uint8_t>()};
    // Inputs run dry often; a dry provider answers 0 and false, so the
    // choices below make that the rich case: eight blocks, a sound nesting.
    size_t count = 8 - in.ConsumeIntegralInRange<size_t>(0, 7);
    std::vector<std::string> labels, programs;
    for (size_t i = 0; i < count; ++i)
        labels.push_back("B" + std::to_string(i));

    for (size_t i = 0; i < count; ++i) {
        int kind = i == 0 ? 1 : in.ConsumeIntegralInRange(0, 3); // 1 program, 3 free, else env
        if (kind == 1) {
            ProgramLinks links;
            links.paragraphs = in.ConsumeIntegralInRange<uint16_t>(0x10, 0x40);
            s.blocks.push_back(program(labels[i], links));
            programs.push_back(labels[i]);
        } else if (kind == 3) {
            s.blocks.push_back(free_block(in.ConsumeIntegralInRange<uint16_t>(0, 8)));
            s.blocks.back().label = labels[i]; // a reference may name it
        } else {
            uint16_t paragraphs = 6 - in.ConsumeIntegralInRange<uint16_t>(0, 6);
            s.blocks.push_back(environment(labels[i], "", paragraphs,
                                           random_env_text(in, paragraphs * 16u), random_fill(in)));
        }
    }
    // Links once every label is placed, so that they may point forward.
    for (BlockSpec &b : s.blocks) {
        if (b.kind == BlockKind::program) {
            b.links.parent = random_reference(in, labels);
            b.links.breaks_to = random_reference(in, labels);
            b.links.env = random_reference(in, labels);
        } else if (b.kind != BlockKind::free) {
            b.owner = in.ConsumeIntegralInRange(0, 4) == 0
                          ? hex_segment(in.ConsumeIntegral<uint16_t>())
                          : programs[in.ConsumeIntegralInRange<size_t>(0, programs.size() - 1)];
        }
        // now and then a 'Z' inside the chain, as before unlinked upper memory
        if (in.ConsumeIntegralInRange(0, 7) == 0)
            b.signature = in.ConsumeBool() ? MCB_SIGNATURE_LAST : in.ConsumeIntegral<uint8_t>();
    }
    s.running = programs[in.ConsumeIntegralInRange<size_t>(0, programs.size() - 1)];
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        s.upper_memory = labels[in.ConsumeIntegralInRange<size_t>(0, labels.size() - 1)];
    if (in.ConsumeBool()) s.alternative_shell = random_reference(in, labels);

    // Often a sound nesting among the noise, so that the updates get past
    // the location: the running program started by a shell that owns its
    // environment and is its own root.
    if (!in.ConsumeBool()) {
        std::string shell = programs[in.ConsumeIntegralInRange<size_t>(0, programs.size() - 1)];
        BlockSpec &running = s.blocks[block_index(s, s.running)];
        BlockSpec &parent = s.blocks[block_index(s, shell)];
        running.links.parent = shell;
        running.links.breaks_to = shell;
        parent.links.breaks_to = "";
        // above the shell, where the root's upward scan looks
        for (size_t i = block_index(s, shell) + 1; i < s.blocks.size(); ++i)
            if (s.blocks[i].kind == BlockKind::environment) {
                parent.links.env = s.blocks[i].label;
                s.blocks[i].owner = shell;
                break;
            }
    }
    return s;
}

// Stray paragraphs that look like MCBs of a program, away from the chain's
// own MCBs and PSPs so that the chain stays whole.
void add_strays(FuzzedDataProvider &in, ImageFixture &f) {
    const std::vector<uint16_t> &psps = f.psp_segments();
    int count = 3 - in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        uint16_t owner = psps[in.ConsumeIntegralInRange<size_t>(0, psps.size() - 1)];
        // a little below a PSP, where a size can reach over it, or anywhere
        uint16_t near = psps[in.ConsumeIntegralInRange<size_t>(0, psps.size() - 1)];
        uint16_t at = static_cast<uint16_t>(near - 2 - in.ConsumeIntegralInRange(0, 0x30));
        if (in.ConsumeIntegralInRange(0, 3) == 3) at = in.ConsumeIntegral<uint16_t>();
        uint16_t size = 0x40 - in.ConsumeIntegralInRange<uint16_t>(0, 0x40);
        uint8_t signature = in.ConsumeBool() ? in.ConsumeIntegral<uint8_t>() : MCB_SIGNATURE_MORE;
        bool clash = false;
        for (uint16_t psp : psps)
            clash |= areas_overlap(at, PARAGRAPH_BYTES, psp, PSP_BYTES);
        for (uint16_t mcb : f.mcb_segments())
            clash |= at == mcb;
        if (!clash) f.place_mcb(at, signature, owner, size);
    }
}

// ---- an independent reading of the image ----

// The strings of a block before its closing empty string; nothing when the
// closing string is not inside it.
std::optional<std::vector<std::string>> block_strings(const std::string &block) {
    std::vector<std::string> strings;
    size_t at = 0;
    while (at < block.size()) {
        if (block[at] == 0) return strings;
        size_t end = block.find('\0', at);
        if (end == std::string::npos) return std::nullopt;
        strings.push_back(block.substr(at, end - at));
        at = end + 1;
    }
    return std::nullopt;
}

struct Outcome {
    int16_t status;
    int16_t result;
    std::string message;
};

template <typename F> Outcome run_quietly(F &&call) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *capture = open_memstream(&buffer, &size);
    require(capture != nullptr, "open_memstream");
    FILE *saved = stderr;
    stderr = capture;
    Outcome o{RETURNED, -2, ""};
    try {
        o.result = call();
    } catch (const ProcessExit &e) {
        o.status = e.status;
    }
    stderr = saved;
    fclose(capture);
    o.message.assign(buffer, size);
    free(buffer);
    return o;
}

// The writers' own message for a status: each of their statuses has one row.
const char *message_of(int16_t status) {
    for (const EnvFailureRow &row : ENV_FAILURES)
        if (row.status == status) return row.message;
    return "";
}

void check_outcome(const Outcome &o, int16_t expected, const char *writer) {
    if (o.status != expected)
        broken(writer, "status " + std::to_string(o.status) + ", expected " +
                           std::to_string(expected) + ": " + o.message);
    if (expected == RETURNED) {
        require(o.result == 0 && o.message.empty(), writer, "a stored update returns 0 silently");
    } else {
        require(o.message == message_of(expected), writer, "message " + o.message);
    }
}

// ---- shaped situations ----

// What the generator knows: the blocks each update must edit ("" when it
// must end with its not-found status), and where the root walk ends, for
// the scan when the root records no block.
struct Shaped {
    Situation situation;
    std::string root; // the PSP the root walk ends at; "" when it finds no shell
    std::string root_target;
    std::string parent_target;
    bool root_scans = false; // the root records no block: the scan from the root decides
    // The index of upper memory's first block (past the last: none), and
    // whether the chain lookup goes on into it: DOS 5 and later when the list
    // of lists names it, any DOS when its blocks are linked into DOS's chain.
    size_t upper_begins = SIZE_MAX;
    bool upper_seen = false;
};

// Where the root walk ends, read from the links as the generator writes
// them: a PSP:10h names the program itself (""), another program's PSP, its
// code segment ("+10h", inside its block: found where the lookup sees that
// block), or a segment in no program's block (a hex one, the kernel's; no
// label here ends in h). "" when the walk ends at the running program or
// runs in a cycle: either way its own block would be the one found.
std::string walk_end(const Shaped &g) {
    const Situation &s = g.situation;
    std::string psp = s.running;
    for (size_t step = 0; step <= s.blocks.size(); ++step) {
        std::string next = s.blocks[block_index(s, psp)].links.breaks_to;
        size_t code = next.find("+10h");
        if (code != std::string::npos) {
            next.resize(code);
            if (block_index(s, next) >= g.upper_begins && !g.upper_seen) next = psp;
        } else if (next.empty() || next.back() == 'h') {
            next = psp;
        }
        if (next == psp) return psp == s.running ? "" : psp;
        psp = next;
    }
    return "";
}

// The block the parent update edits: the one the parent records, when the
// parent owns it; with none recorded, only DOS 3.20 and older take the block
// after the parent's own, when the parent owns it and no multiplex answer
// for the parent comes first. None for a program that is its own parent.
std::string parent_block(const Situation &s) {
    std::string parent = s.blocks[block_index(s, s.running)].links.parent;
    if (parent.empty() || parent == s.running) return "";
    size_t at = block_index(s, parent);
    const std::string &env = s.blocks[at].links.env;
    if (!env.empty()) return s.blocks[block_index(s, env)].owner == parent ? env : "";
    const BlockSpec &next = s.blocks[at + 1];
    bool older = dos_version_3_20_or_older(s.dos) && s.alternative_shell != parent;
    return older && next.owner == parent ? next.label : "";
}

std::string env_text(FuzzedDataProvider &in, uint16_t paragraphs) {
    return random_env_text(in, paragraphs * 16u);
}

// The paragraph after the last block so far: where the next MCB goes.
uint32_t chain_end(const Situation &s) {
    uint32_t end = s.first_mcb;
    for (const BlockSpec &b : s.blocks)
        end += 1u + b.paragraphs;
    return end;
}

// Where the shaped layouts end: conventional memory at A000h, or with upper
// memory at 9FFFh, its first MCB: a system block over the video memory up to
// BFFFh, the shells loaded high from C000h on, free memory up to EFFFh.
constexpr uint32_t CONVENTIONAL_TOP = 0xA000;
constexpr uint32_t UPPER_FIRST_MCB = 0x9FFF;
constexpr uint16_t VIDEO_PARAGRAPHS = 0x2000;
constexpr uint32_t UPPER_TOP = 0xF000;

// Free memory up to `top`, then the root's block when it goes last.
void close_memory(FuzzedDataProvider &in, Situation &s, uint32_t top, bool root_env_here) {
    uint16_t root_env_paragraphs = in.ConsumeIntegralInRange<uint16_t>(1, 6);
    if (root_env_here) top -= root_env_paragraphs + 1u;
    s.blocks.push_back(free_block(static_cast<uint16_t>(top - chain_end(s) - 1)));
    if (root_env_here)
        s.blocks.push_back(environment("ROOT_ENV", "ROOT", root_env_paragraphs,
                                       env_text(in, root_env_paragraphs)));
}

Shaped shaped_situation(FuzzedDataProvider &in) {
    Shaped g;
    Situation &s = g.situation;
    s.first_mcb = in.ConsumeIntegralInRange<uint16_t>(0x0100, 0x2000);
    s.dos = {in.ConsumeIntegralInRange<uint8_t>(3, 7), in.ConsumeIntegral<uint8_t>()};
    bool root_saves_kernel = in.ConsumeBool(); // FreeCOM's root
    bool root_env_last = in.ConsumeBool();     // FreeDOS puts the root's block at the top
    int shells = in.ConsumeIntegralInRange(0, 3);
    // Shells loaded high go to upper memory, after conventional memory's
    // blocks; the rest stay low, in the order they were started.
    bool upper = in.ConsumeBool();
    std::vector<BlockSpec> low, high;
    auto low_or_high = [&] { return upper && in.ConsumeBool() ? &high : &low; };

    auto shell_program = [&](std::vector<BlockSpec> *into, const std::string &label,
                             const std::string &breaks_to) {
        ProgramLinks links;
        links.breaks_to = breaks_to;
        links.env = label + "_ENV";
        links.paragraphs = in.ConsumeIntegralInRange<uint16_t>(0x11, 0x40);
        into->push_back(program(label, links));
    };
    auto env_of = [&](std::vector<BlockSpec> *into, const std::string &label) {
        uint16_t paragraphs = in.ConsumeIntegralInRange<uint16_t>(1, 6);
        into->push_back(environment(label + "_ENV", label, paragraphs, env_text(in, paragraphs),
                                    random_fill(in)));
    };
    // A batch control block begins with a 0 byte, as an empty environment would.
    auto batch_of = [&](std::vector<BlockSpec> *into, const std::string &label) {
        into->push_back(
            environment(label + "_BATCH", label, 3, '|' + in.ConsumeBytesAsString(20), 0));
        into->back().kind = BlockKind::data;
    };

    std::vector<BlockSpec> *root_in = low_or_high();
    shell_program(root_in, "ROOT",
                  root_saves_kernel ? hex_segment(in.ConsumeIntegralInRange<uint16_t>(
                                          0x0040, static_cast<uint16_t>(s.first_mcb - 1)))
                                    : "");
    if (!root_env_last) {
        if (in.ConsumeBool()) batch_of(root_in, "ROOT");
        env_of(root_in, "ROOT");
    }
    // Each shell saves in the programs it starts its PSP, or its code
    // segment inside its block; FreeCOM's root and, as FreeCOM 0.82 does, a
    // shell loaded high its code segment.
    std::string previous = "ROOT";
    bool previous_saves_code = root_saves_kernel || root_in == &high || in.ConsumeBool();
    auto saved_by = [&](const std::string &shell, bool code) {
        return code ? shell + "+10h" : shell;
    };
    for (int i = 0; i < shells; ++i) {
        std::string label = "SHELL" + std::to_string(i);
        std::vector<BlockSpec> *into = low_or_high();
        if (in.ConsumeBool()) { // the block the shell was started with, kept but unrecorded
            uint16_t paragraphs = in.ConsumeIntegralInRange<uint16_t>(1, 4);
            into->push_back(
                environment(label + "_START", label, paragraphs, env_text(in, paragraphs)));
        }
        shell_program(into, label, saved_by(previous, previous_saves_code));
        env_of(into, label);
        if (in.ConsumeBool()) batch_of(into, label);
        previous = label;
        previous_saves_code = into == &high || in.ConsumeBool();
    }
    env_of(&low, "KORVEL");
    ProgramLinks korvel;
    korvel.parent = previous;
    korvel.breaks_to = saved_by(previous, previous_saves_code);
    korvel.env = "KORVEL_ENV";
    korvel.paragraphs = 0x100;
    low.push_back(program("KORVEL", korvel));
    s.running = "KORVEL";

    s.blocks = low;
    close_memory(in, s, upper ? UPPER_FIRST_MCB : CONVENTIONAL_TOP,
                 root_env_last && root_in == &low);
    if (upper) {
        // While a program runs the upper blocks are unlinked: conventional
        // memory's last block is a 'Z'; now and then they stay linked.
        bool linked = in.ConsumeIntegralInRange(0, 3) == 0;
        s.blocks.back().signature = linked ? MCB_SIGNATURE_MORE : MCB_SIGNATURE_LAST;
        g.upper_begins = s.blocks.size();
        s.blocks.push_back(data_block("VIDEO", "0008h", VIDEO_PARAGRAPHS));
        s.blocks.insert(s.blocks.end(), high.begin(), high.end());
        close_memory(in, s, UPPER_TOP, root_env_last && root_in == &high);
        bool named = in.ConsumeIntegralInRange(0, 3) != 0;
        if (named) s.upper_memory = "VIDEO";
        g.upper_seen = linked || (named && s.dos.major >= 5);
    }
    // 4DOS answers for the innermost 4DOS, the parent; other answers are
    // ignored.
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 1:
        s.alternative_shell = previous;
        break;
    case 2:
        s.alternative_shell = "KORVEL";
        break;
    default:
        break;
    }

    // One fault, or none.
    BlockSpec &program_itself = s.blocks[block_index(s, "KORVEL")];
    switch (in.ConsumeIntegralInRange(0, 10)) {
    case 1: // the root records no block
        s.blocks[block_index(s, "ROOT")].links.env = "";
        break;
    case 2: // the root's block has another owner
        s.blocks[block_index(s, "ROOT_ENV")].owner = "KORVEL";
        break;
    case 3: // the walk runs in a cycle
        if (shells > 0)
            s.blocks[block_index(s, "ROOT")].links.breaks_to = saved_by("SHELL0", in.ConsumeBool());
        break;
    case 4: { // the program's own break segment ends the walk at the program
        const std::string own[] = {"", "KORVEL+10h",
                                   hex_segment(in.ConsumeIntegralInRange<uint16_t>(
                                       0x0040, static_cast<uint16_t>(s.first_mcb - 1)))};
        program_itself.links.breaks_to = own[in.ConsumeIntegralInRange(0, 2)];
        break;
    }
    case 5: { // a shell's break segment leads back to the program
        int shell = in.ConsumeIntegralInRange(-1, shells - 1);
        std::string label = shell < 0 ? "ROOT" : "SHELL" + std::to_string(shell);
        s.blocks[block_index(s, label)].links.breaks_to = saved_by("KORVEL", in.ConsumeBool());
        break;
    }
    case 6: // the program names itself as its parent
        program_itself.links.parent = "KORVEL";
        break;
    default:
        break;
    }

    g.parent_target = parent_block(s);
    g.root = walk_end(g);
    if (!g.root.empty()) {
        const std::string &env = s.blocks[block_index(s, g.root)].links.env;
        g.root_scans = env.empty();
        if (!env.empty() && s.blocks[block_index(s, env)].owner == g.root) g.root_target = env;
    }
    return g;
}

// Stray 'M' paragraphs of the root inside its own block, past its PSP: the
// block the root records wins over them. Not with a root that records none.
void add_root_strays(FuzzedDataProvider &in, ImageFixture &f, const Shaped &g) {
    if (g.root_scans || g.root.empty()) return;
    uint16_t root = f.segment(g.root);
    uint16_t paragraphs = block_length(f.memory(), root) / PARAGRAPH_BYTES;
    int count = in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < count && paragraphs > 0x11; ++i) {
        uint16_t at = segment_add(
            root, in.ConsumeIntegralInRange<uint16_t>(0x10, static_cast<uint16_t>(paragraphs - 1)));
        f.place_mcb(at, MCB_SIGNATURE_MORE, root, in.ConsumeIntegralInRange<uint16_t>(0, 8));
    }
}

// ---- the update rules, read from a block's bytes ----

struct Prediction {
    int16_t status;
    std::string after; // the block afterwards
};

std::string upper(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    return out;
}

// A found block of `before`'s bytes, as the parent rule makes it.
Prediction predict_parent(const std::string &before, const std::string &name,
                          const std::string &value) {
    if (before.empty()) return {STATUS_NO_ENV_COPY, before};
    std::optional<std::vector<std::string>> strings = block_strings(before);
    if (!strings) return {STATUS_ENV_DAMAGED, before};
    EnvRuleResult r = parent_rule(before, *strings, name + "=" + value, upper(name) + '=');
    return {r.fits ? RETURNED : STATUS_PARENT_OVERFLOW, r.block};
}

// The root rule, after the checks of the key's length and the block's strings.
Prediction predict_root(const std::string &before, const std::string &name,
                        const std::string &value) {
    std::string entry = name + "=" + value;
    std::string key = entry.substr(0, entry.find('=')) + "=";
    if (key.size() - 1 > 254) return {STATUS_NAME_TOO_LONG, before};
    std::optional<std::vector<std::string>> strings = block_strings(before);
    if (!strings) return {STATUS_ENV_DAMAGED, before};
    EnvRuleResult r = root_rule(before, *strings, entry, key);
    return {r.fits ? RETURNED : STATUS_ROOT_NO_SPACE, r.block};
}

// After a write the block is well formed: its closing empty string lies
// inside it and is followed by the tail the old block carried, which is
// valid where it now stands.
void check_well_formed(const std::string &before, const std::string &after, const char *writer) {
    std::optional<std::vector<std::string>> old_strings = block_strings(before);
    std::optional<std::vector<std::string>> strings = block_strings(after);
    require(old_strings.has_value(), writer, "wrote a block without a closing string");
    require(strings.has_value(), writer, "no closing string left: " + show_bytes(after));
    std::optional<std::string> tail = valid_tail(after, joined(*strings).size());
    require(tail.has_value(), writer,
            "no valid tail after the closing string: " + show_bytes(after));
    require(*tail == carried_tail(before, joined(*old_strings).size()), writer,
            "the tail " + show_bytes(*tail) + " is not the old block's: " + show_bytes(before));
}

using Predict = Prediction (*)(const std::string &, const std::string &, const std::string &);

std::string image_bytes(ImageFixture &f) {
    return std::string(reinterpret_cast<const char *>(f.image().bytes), MEMORY_IMAGE_BYTES);
}

// Raw reads of the image, for the scans over every paragraph; not traced for
// coverage, which would only slow each run.
#define KORVEL_UNTRACED __attribute__((no_sanitize("coverage")))

KORVEL_UNTRACED uint8_t raw_byte(ImageFixture &f, uint16_t segment, uint16_t offset) {
    return f.image().bytes[memory_image_address(segment, offset)];
}

KORVEL_UNTRACED uint16_t raw_word(ImageFixture &f, uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(raw_byte(f, segment, offset) |
                                 raw_byte(f, segment, static_cast<uint16_t>(offset + 1)) << 8);
}

// The first paragraph above `psp` that carries 'M' and names it as owner;
// 0 when none does up to FFFFh.
KORVEL_UNTRACED uint16_t first_m_above(ImageFixture &f, uint16_t psp) {
    for (uint32_t c = psp + 1u; c <= 0xFFFF; ++c)
        if (raw_byte(f, static_cast<uint16_t>(c), MCB_SIGNATURE) == MCB_SIGNATURE_MORE &&
            raw_word(f, static_cast<uint16_t>(c), MCB_OWNER) == psp)
            return static_cast<uint16_t>(c);
    return 0;
}

// The shaped run: the writer edits exactly `target` (a label, "" for none)
// as the rule says, and nothing else of the image changes.
// A block that begins with a PSP, or covers a PSP the writer followed, is
// never taken for an environment.
bool spares(const DosMemory &m, uint16_t segment, uint16_t length,
            const std::vector<uint16_t> &followed) {
    if (length != 0 && psp_has_signature(m, segment)) return false;
    for (uint16_t psp : followed)
        if (areas_overlap(segment, length, psp, PSP_BYTES)) return false;
    return true;
}

void check_shaped(ImageFixture &f, const std::string &target, uint16_t target_segment,
                  const std::vector<uint16_t> &followed, int16_t not_found, Predict predict,
                  const std::string &name, const std::string &value, const char *writer) {
    const DosMemory &m = f.memory();
    f.forget_writes();
    std::string image_before = image_bytes(f);
    uint16_t length = target.empty() ? 0 : block_length(m, target_segment);
    std::string before = f.bytes(target_segment, 0, length);
    bool found = !target.empty() && spares(m, target_segment, length, followed);
    Prediction p = found ? predict(before, name, value) : Prediction{not_found, before};
    if (!found) length = 0;
    // The change would move COMSPEC's value under a shell that keeps its
    // offset (SvarCOM, named in its own block's MCB): nothing is written.
    bool root = writer[0] == 'r';
    std::string entry = name + "=" + value;
    std::string key = root ? entry.substr(0, entry.find('=')) + "=" : upper(name) + '=';
    std::optional<std::vector<std::string>> strings = block_strings(before);
    bool keeps = !strings || keeps_comspec(*strings, entry, key, root);
    if (found && p.status == RETURNED && !keeps &&
        f.bytes(mcb_of_block(block_owner(m, target_segment)), MCB_NAME, 4) == "SVAR")
        p = {STATUS_COMSPEC_MOVES, before};

    Outcome o = run_quietly([&] {
        return writer[0] == 'p' ? parent_env_set(m, name.c_str(), value.c_str())
                                : root_env_set(m, name.c_str(), value.c_str());
    });
    check_outcome(o, p.status, writer);
    require(f.writes_outside(target_segment, length).empty(), writer,
            "wrote outside the block at its shell's PSP:2Ch: " +
                f.writes_outside(target_segment, length));
    if (!f.writes().empty()) check_well_formed(before, f.bytes(target_segment, 0, length), writer);
    // A block without COMSPEC has none to keep; a new one may come in.
    size_t comspec = strings ? comspec_value_offset(*strings) : std::string::npos;
    if (o.status == RETURNED && keeps && comspec != std::string::npos) {
        std::optional<std::vector<std::string>> now =
            block_strings(f.bytes(target_segment, 0, length));
        require(now && comspec == comspec_value_offset(*now), writer,
                "COMSPEC's value moved: " + show_bytes(f.bytes(target_segment, 0, length)));
    }
    // Byte for byte: the block as the rule says, the rest as it was.
    const uint8_t *now = f.image().bytes;
    uint32_t start = memory_image_address(target_segment, 0);
    for (uint32_t i = 0; i < length; ++i)
        image_before[(start + i) % MEMORY_IMAGE_BYTES] = p.after[i];
    if (memcmp(now, image_before.data(), MEMORY_IMAGE_BYTES) != 0)
        broken(writer, "block " + show_bytes(f.bytes(target_segment, 0, length)) + " expected " +
                           show_bytes(p.after));
}

// ---- random situations: where a writer may write ----

// Every block that some segment of the image records, for each writer's
// reading of "records". The parent takes the block at 2Ch of any segment
// (the parent need not begin with a PSP) whose MCB names that segment, or
// with 2Ch = 0 and DOS 3.20 or older the block after the segment's own. The
// root walk meets only PSPs (CD 20h): the block at 2Ch behind an 'M' or 'Z'
// that names the PSP, or with 2Ch = 0 the first 'M' paragraph above the PSP
// that it owns. Never the running program's own: it is neither its own
// parent nor a root, its block being a copy that vanishes when it ends.
KORVEL_UNTRACED std::vector<EnvArea> recorded_blocks(ImageFixture &f, bool root) {
    const DosMemory &m = f.memory();
    bool old_dos = dos_version_3_20_or_older(m.get_dos_version(m.context));
    uint16_t own = m.current_psp(m.context);
    std::vector<EnvArea> areas;
    for (uint32_t s = 0; s < 0x10000; ++s) {
        uint16_t psp = static_cast<uint16_t>(s);
        if (psp == own || (root && raw_word(f, psp, 0) != PSP_SIGNATURE)) continue;
        uint16_t env = raw_word(f, psp, PSP_ENV_SEGMENT);
        if (root && env == 0) {
            uint16_t mcb = first_m_above(f, psp);
            if (mcb == 0) continue;
            env = segment_add(mcb, 1);
        } else if (root) {
            uint8_t signature = raw_byte(f, mcb_of_block(env), MCB_SIGNATURE);
            if (signature != MCB_SIGNATURE_MORE && signature != MCB_SIGNATURE_LAST) continue;
        } else if (env == 0 && old_dos) {
            env = segment_add(segment_add(psp, raw_word(f, mcb_of_block(psp), MCB_SIZE)), 1);
        }
        if (raw_word(f, mcb_of_block(env), MCB_OWNER) == psp)
            areas.push_back({env, static_cast<uint16_t>(raw_word(f, mcb_of_block(env), MCB_SIZE) *
                                                        PARAGRAPH_BYTES)});
    }
    return areas;
}

void check_random(ImageFixture &f, bool root, const std::string &name, const std::string &value) {
    const char *writer = root ? "root" : "parent";
    const DosMemory &m = f.memory();
    f.forget_writes();
    std::string image_before = image_bytes(f);
    std::vector<EnvArea> areas = recorded_blocks(f, root);

    Outcome o = run_quietly([&] {
        return root ? root_env_set(m, name.c_str(), value.c_str())
                    : parent_env_set(m, name.c_str(), value.c_str());
    });
    std::vector<uint32_t> writes = f.writes();
    if (writes.empty()) {
        require(o.status != RETURNED, writer, "a stored update writes");
        require(o.message == message_of(o.status), writer, "message " + o.message);
        return;
    }
    // The block written must be one that a PSP records, and hold what the
    // rule makes of its old bytes.
    for (const EnvArea &area : areas) {
        if (!f.writes_outside(area.segment, area.length).empty()) continue;
        std::string before;
        uint32_t start = memory_image_address(area.segment, 0);
        for (uint32_t i = 0; i < area.length; ++i)
            before += image_before[(start + i) % MEMORY_IMAGE_BYTES];
        Prediction p =
            root ? predict_root(before, name, value) : predict_parent(before, name, value);
        std::string after = f.bytes(area.segment, 0, area.length);
        if (p.status != o.status || p.after != after) continue;
        check_outcome(o, p.status, writer);
        check_well_formed(before, after, writer);
        return;
    }
    broken(writer, "wrote a block no PSP records, or not as the rule says");
}

std::string random_text(FuzzedDataProvider &in, size_t most) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return WORDS[in.ConsumeIntegralInRange<size_t>(0, LAST_WORD)];
    case 1:
        return std::string(in.ConsumeIntegralInRange<size_t>(250, 260), 'N');
    default:
        return in.ConsumeRandomLengthString(most).c_str(); // up to its first NUL, as C sees it
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A dry provider answers 0 and false: shaped situations are the rich case.
    bool shaped = !in.ConsumeBool();
    std::string name = random_text(in, 300);
    std::string value = random_text(in, 300);
    bool root_first = in.ConsumeBool();
    if (shaped) {
        Shaped g = shaped_situation(in);
        ImageFixture f(g.situation);
        // SvarCOM as the root shell or the parent, named as it names itself.
        for (const std::string &shell :
             {g.root,
              g.situation.blocks[block_index(g.situation, g.situation.running)].links.parent})
            if (!shell.empty() && in.ConsumeIntegralInRange(0, 3) == 0 &&
                shell.find('h') == std::string::npos)
                f.poke(f.mcb(shell), MCB_NAME, std::string("SVARCOM", 8));
        add_root_strays(in, f, g);
        std::string root_target = g.root_target;
        uint16_t root_segment = root_target.empty() ? 0 : f.segment(root_target);
        if (g.root_scans) {
            uint16_t mcb = first_m_above(f, f.segment(g.root));
            root_target = mcb == 0 ? "" : "the first 'M' paragraph above the root";
            root_segment = mcb == 0 ? 0 : segment_add(mcb, 1);
        }
        uint16_t parent_segment = g.parent_target.empty() ? 0 : f.segment(g.parent_target);
        // The root walk meets every program here; the parent update looks at
        // the parent and the program itself.
        uint16_t korvel = f.segment("KORVEL");
        std::vector<uint16_t> parent_followed = {korvel, psp_parent(f.memory(), korvel)};
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) == root_first)
                check_shaped(f, root_target, root_segment, f.psp_segments(), STATUS_NO_ROOT_ENV,
                             predict_root, name, value, "root");
            else
                check_shaped(f, g.parent_target, parent_segment, parent_followed,
                             STATUS_NO_PARENT_ENV, predict_parent, name, value, "parent");
        }
        return 0;
    }
    Situation situation = random_situation(in);
    ImageFixture f(situation);
    add_strays(in, f);
    // or upper memory at any paragraph, as a damaged list of lists would name it
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        f.image().first_upper_mcb = in.ConsumeIntegral<uint16_t>();
    check_random(f, root_first, name, value);
    check_random(f, !root_first, name, value);
    return 0;
}
