// Memory images that read like the situation they set up: programs with their
// PSPs, environment blocks and other blocks on one MCB chain, the running
// program, the DOS version and the answer to the multiplex query.
//
//     ImageFixture f(nested_shells("PATH=C:\\DOS|NAME=old||", 2, "COMSPEC=C:\\COMMAND.COM||", 4));
//     test_platform().memory = &f.memory(); // for a run of the whole program
//     parent_env_set(f.memory(), "NAME", "new");
//     // show_bytes(f.bytes("SHELL_ENV")) == "PATH=C:\\DOS|NAME=new|||" and zeros to 32 bytes
//
// In block texts '|' stands for a NUL byte. References between blocks are
// labels, a label and a number of paragraphs past it ("ROOT+10h", a segment
// inside ROOT's block), or a segment written in hex with an "h" ("0070h").
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dosmem/memory_image.h"

// '|' becomes NUL.
std::string nul_text(const std::string &text);
// NUL becomes '|', other unprintable bytes \xNN: for failure messages.
std::string show_bytes(const std::string &bytes);

enum class BlockKind { program, environment, data, free };

// The words a program's PSP holds. Empty parent and breaks_to mean the
// program itself (as a root interpreter records itself); an empty env is 0.
struct ProgramLinks {
    std::string parent = "";
    std::string breaks_to = "";
    std::string env = "";
    uint16_t paragraphs = 0x20; // its memory block, the PSP included
};

struct BlockSpec {
    BlockKind kind;
    std::string label;
    uint16_t paragraphs;   // the size word of its MCB
    std::string owner;     // a label or segment; programs own their block, free blocks 0
    ProgramLinks links;    // programs only
    std::string text;      // environment and data blocks: bytes from offset 0, '|' for NUL
    char fill = 0;         // the rest of the block after the text
    uint8_t signature = 0; // 0: 'M', and 'Z' for the last block of the chain
};

BlockSpec program(const std::string &label, const ProgramLinks &links = {});
BlockSpec environment(const std::string &label, const std::string &owner, uint16_t paragraphs,
                      const std::string &text, char fill = 0);
BlockSpec data_block(const std::string &label, const std::string &owner, uint16_t paragraphs);
BlockSpec free_block(uint16_t paragraphs);

struct Situation {
    std::vector<BlockSpec> blocks; // in address order, the first MCB at first_mcb
    std::string running;           // the program whose PSP current_psp returns
    DosVersion dos = {6, 22};
    // An alternative interpreter answering the multiplex query: AX 44DDh with
    // this segment in CX. Empty: nobody answers (AX comes back D44Dh).
    std::string alternative_shell;
    // Whether INT 2Fh's vector names a handler (DOS 3 and later, at
    // MULTIPLEX_HANDLER); false leaves it 0000:0000, as MS-DOS 2 does.
    bool multiplex_handler = true;
    uint16_t first_mcb = 0x0700;
    // The label of the first block of upper memory, whose MCB the list of
    // lists + 66h names (DOS 5 and later); empty: none, FFFFh. The block
    // before it carries 'Z' while the upper memory blocks are not linked.
    std::string upper_memory;
};

// Where a fixture's INT 2Fh vector points: inside DOS's own segment 0070h.
constexpr uint16_t MULTIPLEX_HANDLER_SEGMENT = 0x0070;
constexpr uint16_t MULTIPLEX_HANDLER_OFFSET = 0x0100;

// The usual nesting, in this order from first_mcb: the root interpreter ROOT
// (its own parent and break segment) with ROOT_ENV, a second interpreter
// SHELL started from ROOT (parent and break segment ROOT) with SHELL_ENV, the
// program KORVEL started from SHELL (parent and break segment SHELL), and free
// memory up to A000h. The environment texts are padded with `fill`.
Situation nested_shells(const std::string &shell_env, uint16_t shell_paragraphs,
                        const std::string &root_env, uint16_t root_paragraphs, char fill = 0);

// The index of the block with the label; throws std::invalid_argument.
size_t block_index(const Situation &situation, const std::string &label);

// An image laid out from a situation; throws std::invalid_argument for a
// description that cannot be laid out (an unknown label, a text longer than
// its block, a chain past FFFFh).
class ImageFixture {
  public:
    explicit ImageFixture(const Situation &situation);
    ~ImageFixture();
    ImageFixture(const ImageFixture &) = delete;
    ImageFixture &operator=(const ImageFixture &) = delete;

    const DosMemory &memory() const { return memory_; }
    MemoryImage &image() { return image_; }

    // The data segment of a block (a program's PSP) and its MCB.
    uint16_t segment(const std::string &label) const;
    uint16_t mcb(const std::string &label) const;
    // The block's length in bytes as its MCB now gives it (16 bits).
    uint16_t length(const std::string &label) const;

    // Current bytes: of a block (its whole length), or of any area.
    std::string bytes(const std::string &label) const;
    std::string bytes(uint16_t segment, uint16_t offset, uint32_t count) const;

    // Unlogged changes for the oddities a test sets up after the layout.
    void poke(uint16_t segment, uint16_t offset, const std::string &bytes);
    void poke_word(uint16_t segment, uint16_t offset, uint16_t value);
    void place_mcb(uint16_t segment, uint8_t signature, uint16_t owner, uint16_t paragraphs);

    // The logged writes (linear addresses) since the layout or forget_writes.
    std::vector<uint32_t> writes() const;
    // "" when every logged write lies in segment:0 .. segment:count-1 (1 MiB
    // wrap included) and none was lost; else a description of the first that
    // does not.
    std::string writes_outside(uint16_t segment, uint32_t count) const;
    std::string writes_outside(const std::string &label) const;
    void forget_writes();

    // Every PSP and MCB paragraph the layout placed, for invariant checks.
    const std::vector<uint16_t> &psp_segments() const { return psps_; }
    const std::vector<uint16_t> &mcb_segments() const { return mcbs_; }

  private:
    uint16_t resolve(const std::string &reference, uint16_t missing) const;

    MemoryImage image_;
    DosMemory memory_;
    std::vector<std::string> labels_;
    std::vector<uint16_t> segments_;
    std::vector<uint16_t> psps_;
    std::vector<uint16_t> mcbs_;
};
