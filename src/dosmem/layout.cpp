// Out of line so that each field read costs one call at its users: the DOS
// program's size counts every byte.
#include "dosmem/layout.h"

uint16_t psp_break_segment(const DosMemory &memory, uint16_t psp) {
    return memory.read_word(memory.context, psp, PSP_BREAK_SEGMENT);
}

uint16_t psp_parent(const DosMemory &memory, uint16_t psp) {
    return memory.read_word(memory.context, psp, PSP_PARENT);
}

uint16_t psp_env_segment(const DosMemory &memory, uint16_t psp) {
    return memory.read_word(memory.context, psp, PSP_ENV_SEGMENT);
}

uint8_t mcb_signature(const DosMemory &memory, uint16_t mcb) {
    return memory.read_byte(memory.context, mcb, MCB_SIGNATURE);
}

uint16_t block_owner(const DosMemory &memory, uint16_t block) {
    return mcb_owner(memory, mcb_of_block(block));
}

uint16_t block_length(const DosMemory &memory, uint16_t block) {
    return static_cast<uint16_t>(mcb_size(memory, mcb_of_block(block)) * PARAGRAPH_BYTES);
}

uint16_t block_after(const DosMemory &memory, uint16_t block) {
    return segment_add(segment_add(block, mcb_size(memory, mcb_of_block(block))), 1);
}

bool mcb_has_signature(const DosMemory &memory, uint16_t mcb) {
    return is_mcb_signature(mcb_signature(memory, mcb));
}

uint16_t chain_block_owner(const DosMemory &memory, uint16_t segment) {
    uint16_t mcb = memory.first_mcb(memory.context);
    uint16_t upper = 0; // none: a chain never goes down to 0
    if (dos_knows_upper_memory(memory.get_dos_version(memory.context)))
        upper = memory.first_upper_mcb(memory.context);
    while (true) {
        uint8_t signature = mcb_signature(memory, mcb);
        if (!is_mcb_signature(signature)) return 0;
        uint16_t size = mcb_size(memory, mcb);
        // segment - (mcb + 1) wraps for a segment below the block
        if (static_cast<uint16_t>(segment - mcb - 1) < size) return mcb_owner(memory, mcb);
        uint16_t next = segment_add(mcb, static_cast<uint16_t>(size + 1));
        // Upper memory after conventional memory's last block; after its own
        // last block (or with the blocks linked) the jump back ends the walk.
        if (signature == MCB_SIGNATURE_LAST) next = upper;
        // A sound chain only goes up, so a damaged one ends here at the latest
        // (no MCB lies at FFFFh: its block would begin past the megabyte).
        if (next <= mcb || next == NO_UPPER_MEMORY) return 0;
        mcb = next;
    }
}

MultiplexAnswer ask_multiplex(const DosMemory &memory, uint16_t ax, uint16_t bx) {
    // No handler lies in segment 0, the interrupt table itself.
    if (memory.read_word(memory.context, 0, IVT_MULTIPLEX_SEGMENT) == 0)
        return MultiplexAnswer{ax, 0};
    return memory.multiplex_query(memory.context, ax, bx);
}

bool areas_overlap(uint16_t a, uint32_t a_bytes, uint16_t b, uint32_t b_bytes) {
    if (a_bytes == 0 || b_bytes == 0) return false;
    constexpr uint32_t wrap = FIRST_MEGABYTE - 1;
    uint32_t b_after_a = (linear_address(b, 0) - linear_address(a, 0)) & wrap; // [0, FFFFFh]
    uint32_t a_after_b = (linear_address(a, 0) - linear_address(b, 0)) & wrap; // [0, FFFFFh]
    return b_after_a < a_bytes || a_after_b < b_bytes;
}
