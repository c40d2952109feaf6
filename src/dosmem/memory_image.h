// DosMemory over a byte image of the first megabyte, for building and testing
// the writers away from DOS. The image answers the three queries with values
// set by whoever builds it, and logs the linear address of every byte that
// the DosMemory operations write, so that a test can see where a writer went.
//
// Addresses wrap at 1 MiB as on the 8086: segment * 16 + offset may reach
// 10FFEFh, and 100000h is byte 0 again. A word's high byte, and each byte of
// a copy after the first, sit at the next linear address (wrapped likewise).
#pragma once

#include <stdint.h>

#include "dosmem/dosmem.h"

constexpr uint32_t MEMORY_IMAGE_BYTES = 0x100000;

struct MemoryImage {
    uint8_t *bytes; // MEMORY_IMAGE_BYTES, indexed by linear address

    // What the queries answer.
    uint16_t psp;
    DosVersion version;
    MultiplexAnswer multiplex; // returned for every multiplex query
    uint16_t first_mcb;        // where DOS's MCB chain begins
    uint16_t first_upper_mcb;  // where upper memory's begins; FFFFh: none

    // The last multiplex query and how many there were.
    uint16_t query_ax;
    uint16_t query_bx;
    uint32_t query_count;

    // Linear addresses written through DosMemory, in order.
    uint32_t *writes;
    uint32_t write_count;
    uint32_t write_capacity;
    bool writes_lost; // the log could not grow; some writes are missing from it
};

// A zeroed image, PSP 0, DOS 0.0, a multiplex query that nobody answers (AX
// comes back unchanged, CX 0), the first MCB at 0 and no upper memory. False
// when the memory cannot be had.
bool memory_image_open(MemoryImage *image);
void memory_image_close(MemoryImage *image);

// The interface over the image; valid while the image is open.
DosMemory memory_image_access(MemoryImage *image);

// The wrapped linear address of segment:offset.
uint32_t memory_image_address(uint16_t segment, uint16_t offset);

// Direct access for whoever builds or inspects the image: not logged.
uint8_t memory_image_peek(const MemoryImage *image, uint16_t segment, uint16_t offset);
uint16_t memory_image_peek_word(const MemoryImage *image, uint16_t segment, uint16_t offset);
void memory_image_poke(MemoryImage *image, uint16_t segment, uint16_t offset, uint8_t value);
void memory_image_poke_word(MemoryImage *image, uint16_t segment, uint16_t offset, uint16_t value);

// Empties the write log and the query record.
void memory_image_forget(MemoryImage *image);
