/*
 * Carries out the DosMemory operations on a plain byte array, so that code written against that
 * interface runs without DOS. The record handed out holds the image's own address as its context,
 * and the hooks cast it back and work on that one shared MemoryImage. Reads go through the same
 * peeks a test uses; writes go through one function that stores the byte and then logs its
 * address, which the pokes bypass. Open must succeed before anything else is used, and close ends
 * the use of every record made from the image.
 */
#include "dosmem/memory_image.h"

#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"

namespace {

constexpr uint32_t ADDRESS_MASK = MEMORY_IMAGE_BYTES - 1;
constexpr uint32_t INITIAL_LOG_CAPACITY = 4096;
// Masking equals the remainder only for a power of two: 100000h & FFFFFh is 0, the first byte
// again.
static_assert((MEMORY_IMAGE_BYTES & ADDRESS_MASK) == 0, "the wrap is a mask");

MemoryImage *image_of(void *context) {
    return static_cast<MemoryImage *>(context);
}

uint32_t next_address(uint32_t address) {
    return (address + 1) & ADDRESS_MASK;
}

// The log doubles when full, 4096 entries to 8192, and the old buffer is freed only after its
// entries are copied. If the new one cannot be had, the old log stays intact and this address is
// dropped, though its byte is already stored.
void log_write(MemoryImage *image, uint32_t address) {
    if (image->write_count == image->write_capacity) {
        uint32_t capacity = image->write_capacity * 2;
        uint32_t *grown = static_cast<uint32_t *>(malloc(capacity * sizeof(uint32_t)));
        if (!grown) {
            image->writes_lost = true;
            return;
        }
        if (image->write_count) memcpy(grown, image->writes, image->write_count * sizeof(uint32_t));
        free(image->writes);
        image->writes = grown;
        image->write_capacity = capacity;
    }
    image->writes[image->write_count++] = address;
}

void store(MemoryImage *image, uint32_t address, uint8_t value) {
    image->bytes[address] = value;
    log_write(image, address);
}

uint16_t image_current_psp(void *context) {
    return image_of(context)->psp;
}

DosVersion image_dos_version(void *context) {
    return image_of(context)->version;
}

uint8_t image_read_byte(void *context, uint16_t segment, uint16_t offset) {
    return memory_image_peek(image_of(context), segment, offset);
}

uint16_t image_read_word(void *context, uint16_t segment, uint16_t offset) {
    return memory_image_peek_word(image_of(context), segment, offset);
}

void image_write_byte(void *context, uint16_t segment, uint16_t offset, uint8_t value) {
    store(image_of(context), memory_image_address(segment, offset), value);
}

void image_copy_from(void *context, uint16_t segment, uint16_t offset, uint16_t count,
                     void *destination) {
    const uint8_t *bytes = image_of(context)->bytes;
    uint8_t *out = static_cast<uint8_t *>(destination);
    uint32_t address = memory_image_address(segment, offset);
    for (uint16_t i = 0; i < count; ++i, address = next_address(address))
        out[i] = bytes[address];
}

// Stores byte by byte rather than with one memcpy, so that each byte gets its own log entry and a
// copy reaching FFFFFh goes on at 0.
void image_copy_to(void *context, const void *source, uint16_t count, uint16_t segment,
                   uint16_t offset) {
    MemoryImage *image = image_of(context);
    const uint8_t *in = static_cast<const uint8_t *>(source);
    uint32_t address = memory_image_address(segment, offset);
    for (uint16_t i = 0; i < count; ++i, address = next_address(address))
        store(image, address, in[i]);
}

// The answer is the same whatever ax and bx hold. ask_multiplex gets here only when the word at
// 0000:00BEh is nonzero, so on a freshly opened image it leaves query_count at 0.
MultiplexAnswer image_multiplex(void *context, uint16_t ax, uint16_t bx) {
    MemoryImage *image = image_of(context);
    image->query_ax = ax;
    image->query_bx = bx;
    ++image->query_count;
    return image->multiplex;
}

uint16_t image_first_mcb(void *context) {
    return image_of(context)->first_mcb;
}

uint16_t image_first_upper_mcb(void *context) {
    return image_of(context)->first_upper_mcb;
}

} // namespace

bool memory_image_open(MemoryImage *image) {
    // Nulls both pointers first, so that the close after a failed second allocation frees only
    // what was obtained. Buffers of an image still open would be lost here.
    memset(image, 0, sizeof *image);
    image->bytes = static_cast<uint8_t *>(malloc(MEMORY_IMAGE_BYTES));
    if (!image->bytes) return false;
    memset(image->bytes, 0, MEMORY_IMAGE_BYTES);
    // Room for the writes of a usual update, taken now so that the log does
    // not allocate while the code under test runs.
    image->writes = static_cast<uint32_t *>(malloc(INITIAL_LOG_CAPACITY * sizeof(uint32_t)));
    if (!image->writes) {
        memory_image_close(image);
        return false;
    }
    image->write_capacity = INITIAL_LOG_CAPACITY;
    image->multiplex.ax = MULTIPLEX_SHELL_QUERY;
    image->first_upper_mcb = NO_UPPER_MEMORY;
    return true;
}

void memory_image_close(MemoryImage *image) {
    free(image->bytes);
    free(image->writes);
    memset(image, 0, sizeof *image);
}

DosMemory memory_image_access(MemoryImage *image) {
    // Filled by position, in the member order of DosMemory. Three of the hooks share one
    // signature, so swapping them would still compile.
    return DosMemory{image,           image_current_psp, image_dos_version,    image_read_byte,
                     image_read_word, image_write_byte,  image_copy_from,      image_copy_to,
                     image_multiplex, image_first_mcb,   image_first_upper_mcb};
}

uint32_t memory_image_address(uint16_t segment, uint16_t offset) {
    return linear_address(segment, offset) & ADDRESS_MASK;
}

uint8_t memory_image_peek(const MemoryImage *image, uint16_t segment, uint16_t offset) {
    return image->bytes[memory_image_address(segment, offset)];
}

uint16_t memory_image_peek_word(const MemoryImage *image, uint16_t segment, uint16_t offset) {
    uint32_t low = memory_image_address(segment, offset);
    // The high byte follows linearly, not within the segment: for offset FFFFh it lies 10000h past
    // the segment's start, not back at offset 0.
    return static_cast<uint16_t>(image->bytes[low] | image->bytes[next_address(low)] << 8);
}

void memory_image_poke(MemoryImage *image, uint16_t segment, uint16_t offset, uint8_t value) {
    image->bytes[memory_image_address(segment, offset)] = value;
}

void memory_image_poke_word(MemoryImage *image, uint16_t segment, uint16_t offset, uint16_t value) {
    uint32_t low = memory_image_address(segment, offset);
    image->bytes[low] = static_cast<uint8_t>(value);
    image->bytes[next_address(low)] = static_cast<uint8_t>(value >> 8);
}

void memory_image_forget(MemoryImage *image) {
    // Buffer and capacity stay, so a log that has grown keeps its room; the image's bytes and its
    // set answers stay too.
    image->write_count = 0;
    image->writes_lost = false;
    image->query_ax = 0;
    image->query_bx = 0;
    image->query_count = 0;
}
