// Bytes outside the program's own segment, reached through FS. The compiled
// code never uses FS, so it can be loaded freely. The offset is a 16-bit
// address in BX: it stays inside 0..FFFFh (a real-mode access past the
// segment limit faults on a 386) and needs neither a widening nor a 67h
// prefix. The word read is real_read_word's own (real_memory.cpp).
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
