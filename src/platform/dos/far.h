// Memory outside the program's own segment, reached through FS. The compiled
// code never uses FS, so it can be loaded freely. Offsets stay inside
// 0..FFFFh: a real-mode access past the segment limit faults on a 386. A
// byte's offset is a 16-bit address in BX, which needs neither a widening
// nor a 67h prefix.
#pragma once

#include <stdint.h>

inline uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%w2), %0"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline void far_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %b2, %%fs:(%w1)"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

// The word at segment:offset; its high byte is at the next linear address,
// which is in the next segment's range when the low byte sits at FFFFh.
// The offset stays in a 32-bit register, not BX: the word read's callers
// keep values in EBX across it, and cost more than the prefix saves.
inline uint16_t far_read_word(uint16_t segment, uint16_t offset) {
    if (offset == 0xFFFF)
        return static_cast<uint16_t>(far_read_byte(segment, offset) |
                                     far_read_byte(static_cast<uint16_t>(segment + 0x1000), 0)
                                         << 8);
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movw %%fs:(%k2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}
