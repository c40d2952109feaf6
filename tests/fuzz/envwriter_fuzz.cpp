// Both writers over random images: chains of programs, environment and other
// blocks with random links, owners, signatures and contents, stray MCB-like
// paragraphs, random DOS versions, multiplex answers, names and values.
//
// For every input, each writer must end (libFuzzer's timeout watches that),
// with the status an independent reading of the image predicts and its
// message, write only inside the block it located, never write a PSP it
// followed, and never write a PSP or MCB of the chain when it edits a block
// of the chain. A stored update must leave exactly the expected strings.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"
#include "image_fixture.h"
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

const char *const WORDS[] = {"NAME=old", "NAME=",        "name=x", "NAME", "NAMEX=1", "A=1",
                             "A=B=C",    "PATH=C:\\DOS", "N=",     "=",    "NAME2=9"};

std::string random_env_text(FuzzedDataProvider &in, uint32_t bytes) {
    std::string text;
    if (in.ConsumeBool()) {
        text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<uint32_t>(0, bytes));
    } else {
        int count = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < count; ++i)
            text += std::string(WORDS[in.ConsumeIntegralInRange<size_t>(0, 10)]) + '\0';
        text += '\0';
    }
    if (text.size() > bytes) text.resize(bytes);
    return text;
}

// A label of the blocks so far or later, a hex segment, or "" (the default).
std::string random_reference(FuzzedDataProvider &in, const std::vector<std::string> &labels) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return "";
    case 1:
        return hex_segment(in.ConsumeIntegral<uint16_t>());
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
                                           random_env_text(in, paragraphs * 16u),
                                           in.ConsumeBool() ? 0 : '~'));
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
        if (in.ConsumeIntegralInRange(0, 7) == 0) b.signature = in.ConsumeIntegral<uint8_t>();
    }
    s.running = programs[in.ConsumeIntegralInRange<size_t>(0, programs.size() - 1)];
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

bool inside_psp(uint32_t address, uint16_t psp) {
    return (address - linear_address(psp, 0)) % MEMORY_IMAGE_BYTES < PSP_BYTES;
}

bool inside_paragraph(uint32_t address, uint16_t segment) {
    return (address - linear_address(segment, 0)) % MEMORY_IMAGE_BYTES < PARAGRAPH_BYTES;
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

bool begins_with(const std::string &text, const std::string &key) {
    return text.compare(0, key.size(), key) == 0;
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

const char *message_of(int16_t status) {
    switch (status) {
    case ENV_STATUS_OUT_OF_MEMORY:
        return ENV_MSG_OUT_OF_MEMORY;
    case ENV_STATUS_NOT_FOUND:
        return ENV_MSG_NOT_FOUND;
    case ENV_STATUS_OVERFLOW:
        return ENV_MSG_OVERFLOW;
    case ENV_STATUS_NO_COPY:
        return ENV_MSG_NO_COPY;
    case ENV_STATUS_DAMAGED:
        return ENV_MSG_DAMAGED;
    case ENV_STATUS_NO_SPACE:
        return ENV_MSG_NO_SPACE;
    case ENV_STATUS_NO_ROOT:
        return ENV_MSG_NO_ROOT;
    case ENV_STATUS_NAME_TOO_LONG:
        return ENV_MSG_NAME_TOO_LONG;
    default:
        return "";
    }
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

// No write in a PSP the writer followed; and, when it edited a block of the
// chain, none in any PSP or MCB of the chain.
void check_structures(const ImageFixture &f, const std::vector<uint16_t> &followed, uint16_t block,
                      const char *writer) {
    bool chain_block = false;
    for (uint16_t mcb : f.mcb_segments())
        chain_block |= mcb == mcb_of_block(block);
    for (uint32_t address : f.writes()) {
        for (uint16_t psp : followed)
            require(!inside_psp(address, psp), writer, "wrote a PSP it followed");
        if (!chain_block) continue;
        for (uint16_t psp : f.psp_segments())
            require(!inside_psp(address, psp), writer, "wrote a PSP of the chain");
        for (uint16_t mcb : f.mcb_segments())
            require(!inside_paragraph(address, mcb), writer, "wrote an MCB of the chain");
    }
}

void fuzz_parent(ImageFixture &f, const std::string &name, const std::string &value) {
    const DosMemory &m = f.memory();
    ParentEnvLocation location = locate_parent_env(m);
    f.forget_writes();
    uint16_t segment = location.segment;
    uint16_t length = location.found ? block_length(m, segment) : 0;
    std::string before = f.bytes(segment, 0, length);

    int16_t expected = RETURNED;
    std::string after = before;
    std::optional<std::vector<std::string>> strings = block_strings(before);
    if (!location.found) {
        expected = ENV_STATUS_NOT_FOUND;
    } else if (length == 0) {
        expected = ENV_STATUS_NO_COPY;
    } else if (!strings) {
        expected = ENV_STATUS_DAMAGED;
    } else {
        std::vector<std::string> list = *strings;
        if (list.empty()) list.push_back(""); // an empty block's one empty string
        std::string key;
        for (char c : name)
            key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        key += '=';
        size_t i = 0;
        while (i < list.size() && !begins_with(list[i], key))
            ++i;
        std::string entry = name + "=" + value;
        if (i == list.size())
            list.push_back(entry);
        else
            list[i] = entry;
        uint32_t total = 0;
        std::string written;
        for (const std::string &s : list) {
            total += static_cast<uint32_t>(s.size()) + 1;
            if (!s.empty()) written += s + '\0';
        }
        written += std::string(2, '\0');
        if (total >= static_cast<uint32_t>(length - 2))
            expected = ENV_STATUS_OVERFLOW;
        else
            after.replace(0, written.size(), written);
    }

    Outcome o = run_quietly([&] { return parent_env_set(m, name.c_str(), value.c_str()); });
    check_outcome(o, expected, "parent");
    require(f.writes_outside(segment, length).empty(), "parent wrote outside its block",
            f.writes_outside(segment, length));
    if (expected != RETURNED) require(f.writes().empty(), "parent wrote before a failure");
    require(f.bytes(segment, 0, length) == after, "parent block",
            show_bytes(f.bytes(segment, 0, length)));
    uint16_t own = m.current_psp(m.context);
    check_structures(f, {own, psp_parent(m, own)}, segment, "parent");
}

// The walk, read again from the image: the PSPs it follows.
std::vector<uint16_t> walk_psps(const DosMemory &m) {
    std::vector<uint16_t> psps;
    uint16_t psp = m.current_psp(m.context);
    for (int step = 0; step < ROOT_WALK_LIMIT; ++step) {
        psps.push_back(psp);
        uint16_t next = psp_break_segment(m, psp);
        if (next == psp || !psp_has_signature(m, next)) break;
        psp = next;
    }
    return psps;
}

void fuzz_root(ImageFixture &f, const std::string &name, const std::string &value) {
    const DosMemory &m = f.memory();
    EnvArea area = {0, 0};
    bool found = locate_root_env(m, &area);
    f.forget_writes();
    std::string before = f.bytes(area.segment, 0, area.length);

    std::string entry = name + "=" + value;
    std::string key = entry.substr(0, entry.find('=')) + "=";
    std::optional<std::vector<std::string>> strings = block_strings(before);
    int16_t expected = RETURNED;
    std::vector<std::string> left; // the strings the block holds afterwards
    if (!found) {
        expected = ENV_STATUS_NO_ROOT;
    } else if (key.size() - 1 > 254) {
        expected = ENV_STATUS_NAME_TOO_LONG;
    } else if (!strings) {
        expected = ENV_STATUS_DAMAGED;
    } else {
        left = *strings;
        for (size_t i = 0; i < left.size(); ++i)
            if (begins_with(left[i], key)) {
                left.erase(left.begin() + static_cast<long>(i));
                break;
            }
        uint32_t end = 0;
        for (const std::string &s : left)
            end += static_cast<uint32_t>(s.size()) + 1;
        if (entry.size() + 2 > area.length - end)
            expected = ENV_STATUS_NO_SPACE;
        else
            left.push_back(entry);
    }

    Outcome o = run_quietly([&] { return root_env_set(m, name.c_str(), value.c_str()); });
    check_outcome(o, expected, "root");
    require(f.writes_outside(area.segment, area.length).empty(), "root wrote outside its block",
            f.writes_outside(area.segment, area.length));
    std::string after = f.bytes(area.segment, 0, area.length);
    if (expected == RETURNED || expected == ENV_STATUS_NO_SPACE) {
        std::optional<std::vector<std::string>> now = block_strings(after);
        require(now && *now == left, "root strings", show_bytes(after));
        if (expected == RETURNED)
            require(after[area.length - 1] == 0 && after[area.length - 2] == 0,
                    "root block ends in two zeros");
    } else {
        require(f.writes().empty(), "root wrote before a failure");
    }
    require(after.size() == area.length, "root length");
    check_structures(f, walk_psps(m), area.segment, "root");
}

std::string random_text(FuzzedDataProvider &in, size_t most) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return WORDS[in.ConsumeIntegralInRange<size_t>(0, 10)];
    case 1:
        return std::string(in.ConsumeIntegralInRange<size_t>(250, 260), 'N');
    default:
        return in.ConsumeRandomLengthString(most).c_str(); // up to its first NUL, as C sees it
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    Situation situation = random_situation(in);
    std::string name = random_text(in, 300);
    std::string value = random_text(in, 300);
    bool root_first = in.ConsumeBool();

    ImageFixture f(situation);
    add_strays(in, f);
    if (root_first) {
        fuzz_root(f, name, value);
        fuzz_parent(f, name, value);
    } else {
        fuzz_parent(f, name, value);
        fuzz_root(f, name, value);
    }
    return 0;
}
