// The one way the environment writers reach memory outside the program and
// ask DOS anything. Realised over real memory under DOS and over a byte image
// of the first megabyte elsewhere; the writers cannot tell which they have.
#pragma once

#include <stdint.h>

struct DosVersion {
    uint8_t major; // AL of function 30h
    uint8_t minor; // AH of function 30h, in hundredths (3.30 is 3, 30)
};

struct MultiplexAnswer {
    uint16_t ax;
    uint16_t cx;
};

// A record of operations over one context, in the manner of a stream with
// read and write hooks. Segments, offsets and counts are 16-bit.
struct DosMemory {
    void *context;
    uint16_t (*current_psp)(void *context);
    DosVersion (*get_dos_version)(void *context);
    uint8_t (*read_byte)(void *context, uint16_t segment, uint16_t offset);
    uint16_t (*read_word)(void *context, uint16_t segment, uint16_t offset);
    void (*write_byte)(void *context, uint16_t segment, uint16_t offset, uint8_t value);
    void (*copy_from_dos)(void *context, uint16_t segment, uint16_t offset, uint16_t count,
                          void *destination);
    void (*copy_to_dos)(void *context, const void *source, uint16_t count, uint16_t segment,
                        uint16_t offset);
    MultiplexAnswer (*multiplex_query)(void *context, uint16_t ax, uint16_t bx);
    // The segment of DOS's first MCB: the word before the list of lists
    // (function 52h).
    uint16_t (*first_mcb)(void *context);
    // The segment of the first MCB of upper memory: the word at the list of
    // lists + 66h, FFFFh when there is none. DOS 5 and later only; older
    // versions keep something else there.
    uint16_t (*first_upper_mcb)(void *context);
};
