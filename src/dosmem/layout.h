// The real-mode structures on the road from a program to a command
// interpreter's environment block, read through DosMemory, and the 16-bit
// segment arithmetic that joins them. Every word is stored low byte first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dosmem/dosmem.h"

constexpr uint16_t PARAGRAPH_BYTES = 16;

// Program segment prefix: the first 256 bytes of a program's memory block.
// Only the named words are read; nothing here is ever written.
struct PspLayout {
    uint8_t int20[2];          // 00h CD 20h (INT 20h): every PSP begins with it
    uint8_t memory_top[2];     // 02h first segment after the program's memory
    uint8_t reserved_04;       // 04h
    uint8_t dos_call[5];       // 05h far call into DOS
    uint8_t terminate[4];      // 0Ah saved INT 22h, offset then segment
    uint8_t break_offset[2];   // 0Eh saved INT 23h (Ctrl-Break) offset
    uint8_t break_segment[2];  // 10h saved INT 23h segment
    uint8_t critical_error[4]; // 12h saved INT 24h
    uint8_t parent_psp[2];     // 16h PSP of the program that started this one
    uint8_t handles[20];       // 18h job file table
    uint8_t env_segment[2];    // 2Ch environment block, 0 when none is recorded
    uint8_t rest[0xD2];        // 2Eh..FFh, the command tail at 80h
};
static_assert(sizeof(PspLayout) == 0x100, "a PSP is 256 bytes");

constexpr uint16_t PSP_BYTES = sizeof(PspLayout);
constexpr uint16_t PSP_BREAK_SEGMENT = offsetof(PspLayout, break_segment);
constexpr uint16_t PSP_PARENT = offsetof(PspLayout, parent_psp);
constexpr uint16_t PSP_ENV_SEGMENT = offsetof(PspLayout, env_segment);
constexpr uint16_t PSP_SIGNATURE = 0x20CD; // the word at 00h, bytes CD 20h
static_assert(PSP_BREAK_SEGMENT == 0x10 && PSP_PARENT == 0x16 && PSP_ENV_SEGMENT == 0x2C);

// Memory control block: the paragraph in front of the block it describes.
struct McbLayout {
    uint8_t signature;   // 00h MCB_SIGNATURE_MORE, or MCB_SIGNATURE_LAST at the chain's end
    uint8_t owner[2];    // 01h PSP segment of the owner, 0 for a free block
    uint8_t size[2];     // 03h paragraphs, the MCB itself not counted
    uint8_t reserved[3]; // 05h
    uint8_t name[8];     // 08h owner's name (DOS 4 and later)
};
static_assert(sizeof(McbLayout) == PARAGRAPH_BYTES, "an MCB is one paragraph");

constexpr uint16_t MCB_SIGNATURE = offsetof(McbLayout, signature);
constexpr uint16_t MCB_OWNER = offsetof(McbLayout, owner);
constexpr uint16_t MCB_SIZE = offsetof(McbLayout, size);
constexpr uint16_t MCB_NAME = offsetof(McbLayout, name);
constexpr uint16_t MCB_NAME_BYTES = sizeof(McbLayout::name);
static_assert(MCB_SIGNATURE == 0 && MCB_OWNER == 1 && MCB_SIZE == 3 && MCB_NAME == 8);

constexpr uint8_t MCB_SIGNATURE_MORE = 0x4D; // 'M': another block follows
constexpr uint8_t MCB_SIGNATURE_LAST = 0x5A; // 'Z': the last block

// The installation query of an alternative command interpreter (INT 2Fh);
// one that is resident answers with this AX and its PSP segment in CX.
constexpr uint16_t MULTIPLEX_SHELL_QUERY = 0xD44D;
constexpr uint16_t MULTIPLEX_SHELL_PRESENT = 0x44DD;

// The segment of INT 2Fh's vector in the interrupt table at 0000:0000h
// (offset at 00BCh, segment at 00BEh). MS-DOS 2 leaves the vector 0000:0000
// (the multiplex interrupt came with DOS 3), and an INT 2Fh there jumps into
// the table itself.
constexpr uint16_t IVT_MULTIPLEX_SEGMENT = 0x2F * 4 + 2;

// The multiplex query, or AX back unchanged and CX 0 (nobody answers) where
// the vector's segment is 0.
MultiplexAnswer ask_multiplex(const DosMemory &memory, uint16_t ax, uint16_t bx);

// Field readers. Segments name a PSP or an MCB paragraph as the name says.
uint16_t psp_break_segment(const DosMemory &memory, uint16_t psp);
uint16_t psp_parent(const DosMemory &memory, uint16_t psp);
uint16_t psp_env_segment(const DosMemory &memory, uint16_t psp);
uint8_t mcb_signature(const DosMemory &memory, uint16_t mcb);

// Inline, unlike the readers above: in KORVEL.COM the read itself, over the
// real memory, is no longer than a call that passes the memory.
__attribute__((always_inline)) inline bool psp_has_signature(const DosMemory &memory,
                                                             uint16_t segment) {
    return memory.read_word(memory.context, segment, 0) == PSP_SIGNATURE;
}
__attribute__((always_inline)) inline uint16_t mcb_owner(const DosMemory &memory, uint16_t mcb) {
    return memory.read_word(memory.context, mcb, MCB_OWNER);
}
__attribute__((always_inline)) inline uint16_t mcb_size(const DosMemory &memory, uint16_t mcb) {
    return memory.read_word(memory.context, mcb, MCB_SIZE);
}

// Segments are 16-bit and wrap: the one before 0000h is FFFFh.
inline uint16_t segment_add(uint16_t segment, uint16_t paragraphs) {
    return static_cast<uint16_t>(segment + paragraphs);
}

// The MCB of the block whose data begin at `block`; block 0000h has its MCB
// at FFFFh (linear FFFF0h).
inline uint16_t mcb_of_block(uint16_t block) {
    return static_cast<uint16_t>(block - 1);
}

// Owner and length in bytes of the block at `block`, from its MCB. The
// length is size * 16 in 16 bits: a size of 1000h paragraphs or more wraps.
uint16_t block_owner(const DosMemory &memory, uint16_t block);
uint16_t block_length(const DosMemory &memory, uint16_t block);

// The block that directly follows the one at `block`, past its own MCB.
uint16_t block_after(const DosMemory &memory, uint16_t block);

// Whether a byte is an MCB signature, 'M' or 'Z'; and whether the paragraph
// at `mcb` begins with one.
inline bool is_mcb_signature(uint8_t signature) {
    return signature == MCB_SIGNATURE_MORE || signature == MCB_SIGNATURE_LAST;
}
bool mcb_has_signature(const DosMemory &memory, uint16_t mcb);

// What DOS keeps at the list of lists + 66h when there is no upper memory.
constexpr uint16_t NO_UPPER_MEMORY = 0xFFFF;

// DOS 5 and later name the first MCB of upper memory at the list of lists +
// 66h; MS-DOS 4 keeps other data there.
inline bool dos_knows_upper_memory(DosVersion version) {
    return version.major >= 5;
}

// The owner of the block whose data hold `segment`: a block of DOS's chain,
// or of upper memory's chain where the DOS keeps one. While a program runs
// the upper memory blocks are not linked into DOS's chain, and a shell loaded
// high lies there. 0 when no such block holds the segment (it lies below
// the chain, in an MCB paragraph or past the end) or when the block is free.
// Each chain ends at its 'Z', at a paragraph that is neither 'M' nor 'Z', or
// where it would go down or wrap: a sound chain only goes up.
uint16_t chain_block_owner(const DosMemory &memory, uint16_t segment);

// segment * 16 + offset without a wrap: 0 .. 10FFEFh.
inline uint32_t linear_address(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * PARAGRAPH_BYTES + offset;
}

constexpr uint32_t FIRST_MEGABYTE = 0x100000;

// Whether `a_bytes` from a:0000h and `b_bytes` from b:0000h share a byte,
// taken on the 1 MiB circle. Whether the machine wraps at 1 MiB or not, areas
// that share a byte there are reported, so the answer is safe for both.
bool areas_overlap(uint16_t a, uint32_t a_bytes, uint16_t b, uint32_t b_bytes);

// DOS 3.20 and older record no environment segment for an interpreter that
// keeps its block directly after its own (major and minor as function 30h
// reports them, minor in hundredths).
inline bool dos_version_3_20_or_older(DosVersion version) {
    return version.major < 3 || (version.major == 3 && version.minor <= 20);
}
