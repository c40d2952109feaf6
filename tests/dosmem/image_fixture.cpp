/*
 * Builds a simulated DOS memory image from a list of block descriptions, then lets tests read it
 * back and see where writes landed. Free functions make the BlockSpec values and a ready Situation
 * of nested programs; the ImageFixture constructor turns a Situation into a chain of memory
 * control blocks with their PSPs and contents. Blocks name each other by text, which resolve turns
 * into segments once all places are known. Labels, MCB segments and block segments are kept in
 * parallel vectors, so they must be filled together. Descriptions that cannot be built end in an
 * exception.
 */
#include "image_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <stdexcept>

#include "dosmem/layout.h"

namespace {

// Segment A000h is the 640 KB mark, the first paragraph above conventional memory.
constexpr uint16_t TOP_OF_CONVENTIONAL = 0xA000;

std::string hex(uint32_t value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*Xh", digits, static_cast<unsigned>(value));
    return text;
}

// "0070h" -> 0x0070; false for anything else.
bool parse_segment(const std::string &reference, uint16_t *segment) {
    // Allows one to four digits and the closing h. A label of that shape, such as "BEEFh", would
    // therefore be read as a segment and never looked up.
    if (reference.size() < 2 || reference.size() > 5 || reference.back() != 'h') return false;
    char *end = nullptr;
    // Kept in a named variable because end points into its characters, and *end is still read
    // after the conversion.
    std::string digits = reference.substr(0, reference.size() - 1);
    unsigned long value = strtoul(digits.c_str(), &end, 16);
    if (*end != 0 || value > 0xFFFF) return false;
    *segment = static_cast<uint16_t>(value);
    return true;
}

} // namespace

// Lets environment texts be written with '|' for each NUL: "A=1||" becomes "A=1" and two NULs. A
// literal '|' can therefore not be placed this way.
std::string nul_text(const std::string &text) {
    std::string bytes = text;
    for (char &c : bytes)
        if (c == '|') c = 0;
    return bytes;
}

std::string show_bytes(const std::string &bytes) {
    std::string shown;
    // Must be unsigned: a negative char would be widened to an int and print as eight hex digits,
    // too long for escaped.
    for (unsigned char c : bytes) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        if (c == 0)
            shown += '|';
        else if (c < 0x20 || c > 0x7E)
            shown += escaped;
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

// The block's owner is its own label, as DOS marks a program's memory with the program's own PSP.
// The closing zeros mean no fill and a signature chosen by position.
BlockSpec program(const std::string &label, const ProgramLinks &links) {
    BlockSpec block{BlockKind::program, label, links.paragraphs, label, links, "", 0, 0};
    return block;
}

BlockSpec environment(const std::string &label, const std::string &owner, uint16_t paragraphs,
                      const std::string &text, char fill) {
    return BlockSpec{BlockKind::environment, label, paragraphs, owner, {}, text, fill, 0};
}

BlockSpec data_block(const std::string &label, const std::string &owner, uint16_t paragraphs) {
    return BlockSpec{BlockKind::data, label, paragraphs, owner, {}, "", 0, 0};
}

BlockSpec free_block(uint16_t paragraphs) {
    return BlockSpec{BlockKind::free, "", paragraphs, "", {}, "", 0, 0};
}

Situation nested_shells(const std::string &shell_env, uint16_t shell_paragraphs,
                        const std::string &root_env, uint16_t root_paragraphs, char fill) {
    Situation s;
    // ROOT names neither a parent nor a break target, so both resolve to ROOT itself, the way a
    // top-level DOS shell is its own parent.
    s.blocks = {
        program("ROOT", {.env = "ROOT_ENV"}),
        environment("ROOT_ENV", "ROOT", root_paragraphs, root_env, fill),
        program("SHELL", {.parent = "ROOT", .breaks_to = "ROOT", .env = "SHELL_ENV"}),
        environment("SHELL_ENV", "SHELL", shell_paragraphs, shell_env, fill),
        program("KORVEL", {.parent = "SHELL", .breaks_to = "SHELL", .paragraphs = 0x100}),
    };
    s.running = "KORVEL";
    uint32_t used = s.first_mcb;
    // Each block costs its paragraphs plus one for the MCB in front of it. The free block takes
    // the rest less its own MCB: with used at 1000h it gets 8FFFh paragraphs, starts at 1001h and
    // ends right at A000h. The blocks before it must stay below that mark.
    for (const BlockSpec &b : s.blocks)
        used += 1u + b.paragraphs;
    s.blocks.push_back(free_block(static_cast<uint16_t>(TOP_OF_CONVENTIONAL - used - 1)));
    return s;
}

size_t block_index(const Situation &situation, const std::string &label) {
    // An empty label matches nothing, so unlabelled blocks such as free ones cannot be found by
    // name. With duplicates the first one wins.
    for (size_t i = 0; i < situation.blocks.size(); ++i)
        if (!label.empty() && situation.blocks[i].label == label) return i;
    throw std::invalid_argument("no block labelled " + label);
}

ImageFixture::ImageFixture(const Situation &situation) {
    if (!memory_image_open(&image_)) throw std::runtime_error("no memory for an image");
    memory_ = memory_image_access(&image_);
    try {
        // First the places, so that references may point forward.
        uint32_t mcb = situation.first_mcb;
        for (const BlockSpec &b : situation.blocks) {
            // The sum is the segment just past the block, so exactly 10000h is still allowed: an
            // MCB at FFF0h with 0Fh paragraphs ends on the last paragraph. mcb is 32 bits wide so
            // that the sum does not wrap before this test.
            if (mcb + 1u + b.paragraphs > 0x10000)
                throw std::invalid_argument("the chain runs past FFFFh at " + b.label);
            labels_.push_back(b.label);
            mcbs_.push_back(static_cast<uint16_t>(mcb));
            segments_.push_back(static_cast<uint16_t>(mcb + 1));
            mcb += 1u + b.paragraphs;
        }
        for (size_t i = 0; i < situation.blocks.size(); ++i) {
            const BlockSpec &b = situation.blocks[i];
            uint16_t at = segments_[i];
            // A signature given in the spec wins, which lets a test build a damaged chain;
            // otherwise the last block closes the chain and the others continue it.
            uint8_t signature = b.signature                        ? b.signature
                                : i + 1 == situation.blocks.size() ? MCB_SIGNATURE_LAST
                                                                   : MCB_SIGNATURE_MORE;
            uint16_t owner = b.kind == BlockKind::free ? 0 : resolve(b.owner, at);
            place_mcb(mcbs_[i], signature, owner, b.paragraphs);
            if (b.kind == BlockKind::program) {
                if (b.paragraphs < PSP_BYTES / PARAGRAPH_BYTES)
                    throw std::invalid_argument("no room for the PSP of " + b.label);
                psps_.push_back(at);
                poke_word(at, 0, PSP_SIGNATURE);
                poke_word(at, 0x02, segment_add(at, b.paragraphs));
                poke_word(at, 0x0E, 0x0100);
                // An empty break target or parent stands for the program itself, but an empty
                // environment becomes segment 0.
                poke_word(at, PSP_BREAK_SEGMENT, resolve(b.links.breaks_to, at));
                poke_word(at, PSP_PARENT, resolve(b.links.parent, at));
                poke_word(at, PSP_ENV_SEGMENT, resolve(b.links.env, 0));
            } else {
                uint32_t size = static_cast<uint32_t>(b.paragraphs) * PARAGRAPH_BYTES;
                std::string text = nul_text(b.text);
                if (text.size() > size)
                    throw std::invalid_argument("the text does not fit " + b.label);
                // Pads from the end of the text to the end of the block. The size check above
                // ensures that this never shortens the text.
                if (b.fill != 0) text.resize(size, b.fill); // the image is zeroed already
                poke(at, 0, text);
            }
        }
        if (situation.running.empty()) throw std::invalid_argument("no running program");
        image_.psp = resolve(situation.running, 0);
        image_.version = situation.dos;
        image_.first_mcb = situation.first_mcb;
        // this-> is needed because the local variable mcb hides the method. The image receives the
        // segment of the block's MCB, one paragraph below the block.
        if (!situation.upper_memory.empty())
            image_.first_upper_mcb = this->mcb(situation.upper_memory);
        if (!situation.alternative_shell.empty())
            image_.multiplex = {MULTIPLEX_SHELL_PRESENT, resolve(situation.alternative_shell, 0)};
        if (situation.multiplex_handler) {
            // An interrupt vector stores its offset word before its segment word, hence the minus
            // 2.
            poke_word(0, IVT_MULTIPLEX_SEGMENT - 2, MULTIPLEX_HANDLER_OFFSET);
            poke_word(0, IVT_MULTIPLEX_SEGMENT, MULTIPLEX_HANDLER_SEGMENT);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the image has to
        // be released here.
        memory_image_close(&image_);
        throw;
    }
}

ImageFixture::~ImageFixture() {
    memory_image_close(&image_);
}

// Tries a hex segment first, then a label plus a distance such as "SHELL+0010h", then the whole
// text as a label. If what follows the first '+' is not a hex segment, the '+' counts as part of
// the label.
uint16_t ImageFixture::resolve(const std::string &reference, uint16_t missing) const {
    if (reference.empty()) return missing;
    uint16_t segment;
    if (parse_segment(reference, &segment)) return segment;
    size_t plus = reference.find('+');
    uint16_t paragraphs;
    if (plus != std::string::npos && parse_segment(reference.substr(plus + 1), &paragraphs))
        return segment_add(this->segment(reference.substr(0, plus)), paragraphs);
    return this->segment(reference);
}

uint16_t ImageFixture::segment(const std::string &label) const {
    for (size_t i = 0; i < labels_.size(); ++i)
        if (!label.empty() && labels_[i] == label) return segments_[i];
    throw std::invalid_argument("no block labelled " + label);
}

uint16_t ImageFixture::mcb(const std::string &label) const {
    return mcb_of_block(segment(label));
}

// Goes through block_length on the image's memory rather than the paragraphs of the spec, which
// are not kept after construction.
uint16_t ImageFixture::length(const std::string &label) const {
    return block_length(memory_, segment(label));
}

std::string ImageFixture::bytes(const std::string &label) const {
    return bytes(segment(label), 0, length(label));
}

std::string ImageFixture::bytes(uint16_t segment, uint16_t offset, uint32_t count) const {
    std::string out;
    uint32_t address = memory_image_address(segment, offset);
    for (uint32_t i = 0; i < count; ++i)
        out += static_cast<char>(image_.bytes[(address + i) % MEMORY_IMAGE_BYTES]);
    return out;
}

// Stores straight into the image's bytes, so nothing is added to the write log. Addresses past the
// end of the image continue at its start.
void ImageFixture::poke(uint16_t segment, uint16_t offset, const std::string &bytes) {
    uint32_t address = memory_image_address(segment, offset);
    for (size_t i = 0; i < bytes.size(); ++i)
        image_.bytes[(address + i) % MEMORY_IMAGE_BYTES] = static_cast<uint8_t>(bytes[i]);
}

void ImageFixture::poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    memory_image_poke_word(&image_, segment, offset, value);
}

void ImageFixture::place_mcb(uint16_t segment, uint8_t signature, uint16_t owner,
                             uint16_t paragraphs) {
    memory_image_poke(&image_, segment, MCB_SIGNATURE, signature);
    poke_word(segment, MCB_OWNER, owner);
    poke_word(segment, MCB_SIZE, paragraphs);
}

std::vector<uint32_t> ImageFixture::writes() const {
    return std::vector<uint32_t>(image_.writes, image_.writes + image_.write_count);
}

std::string ImageFixture::writes_outside(uint16_t segment, uint32_t count) const {
    // An incomplete log cannot show that every write stayed inside, so it counts as a failure
    // before any entry is looked at.
    if (image_.writes_lost) return "the write log lost writes";
    uint32_t start = memory_image_address(segment, 0);
    for (uint32_t i = 0; i < image_.write_count; ++i) {
        uint32_t address = image_.writes[i];
        // The subtraction is unsigned and wraps, so an address below start does not turn negative
        // and one comparison covers both sides. It also accepts a region that runs over the end of
        // the image.
        uint32_t from_start = (address - start) % MEMORY_IMAGE_BYTES;
        if (from_start >= count)
            return "write " + std::to_string(i) + " at " + hex(address, 5) + " outside " +
                   hex(start, 5) + " + " + hex(count, 4);
    }
    return "";
}

// An empty result means every logged write fell inside the block; otherwise the text names the
// first one that did not.
std::string ImageFixture::writes_outside(const std::string &label) const {
    return writes_outside(segment(label), length(label));
}

void ImageFixture::forget_writes() {
    memory_image_forget(&image_);
}
