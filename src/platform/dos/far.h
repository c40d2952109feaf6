// Bytes outside the program's own segment, reached through FS. The compiled
// code never uses FS, so it can be loaded freely. The offset is a 16-bit
// address in BX: it stays inside 0..FFFFh (a real-mode access past the
// segment limit faults on a 386) and needs neither a widening nor a 67h
// prefix. It is moved there inside the asm, 16 bits wide, where the
// compiler would move all of the register. The word read is
// real_read_word's own (real_memory.cpp).
#pragma once

#include <stdint.h>

inline uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movw %w2, %%bx\n\t"
                 "movb %%fs:(%%bx), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(offset)
                 : "bx", "memory");
    return value;
}

inline void far_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movw %w1, %%bx\n\t"
                 "movb %b2, %%fs:(%%bx)"
                 :
                 : "r"(segment), "r"(offset), "q"(value)
                 : "bx", "memory");
}
