// First fit over one arena. Every block starts with a 32-bit header: its
// size in bytes, header included, a multiple of 4, with bit 0 set while the
// block is in use. The blocks lie end to end from heap_start to heap_end;
// free neighbours are merged when an allocation walks past them.
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/rt.h"

namespace {

constexpr uint32_t BLOCK_USED = 1;
constexpr uint32_t HEADER_SIZE = 4;
constexpr uint32_t SMALLEST_BLOCK = HEADER_SIZE + 4;

uint32_t *heap_start;
uint32_t *heap_end;

uint32_t *next_block(uint32_t *block) {
    return block + (*block & ~BLOCK_USED) / 4;
}

} // namespace

void rt_heap_init(void *start, uint32_t size) {
    uintptr_t first = (uintptr_t(start) + 3) & ~uintptr_t(3);
    uintptr_t last = (uintptr_t(start) + size) & ~uintptr_t(3);
    heap_start = heap_end = nullptr;
    if (start == nullptr || last < first + SMALLEST_BLOCK) return;
    heap_start = reinterpret_cast<uint32_t *>(first);
    heap_end = reinterpret_cast<uint32_t *>(last);
    *heap_start = uint32_t(last - first);
}

namespace rt {

void *heap_alloc(size_t size) {
    if (size == 0) return nullptr;
    // Refusing what exceeds the arena first keeps the sums below from wrapping.
    if (size <= uint32_t(heap_end - heap_start) * 4) {
        uint32_t needed = ((uint32_t(size) + 3) & ~uint32_t(3)) + HEADER_SIZE;
        for (uint32_t *block = heap_start; block < heap_end; block = next_block(block)) {
            if (*block & BLOCK_USED) continue;
            uint32_t *next;
            while ((next = next_block(block)) < heap_end && !(*next & BLOCK_USED))
                *block += *next;
            uint32_t free_size = *block;
            if (free_size < needed) continue;
            if (free_size - needed >= SMALLEST_BLOCK) {
                block[needed / 4] = free_size - needed;
                free_size = needed;
            }
            *block = free_size | BLOCK_USED;
            return block + 1;
        }
    }
    error_number = ERROR_NO_MEMORY;
    return nullptr;
}

void heap_free(void *pointer) {
    for (uint32_t *block = heap_start; block < heap_end; block = next_block(block)) {
        if (block + 1 == pointer) {
            *block &= ~BLOCK_USED;
            return;
        }
    }
}

} // namespace rt
