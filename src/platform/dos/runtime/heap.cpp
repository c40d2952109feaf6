// A stack of blocks over one arena. The program holds a few blocks at a time
// and gives them all back before it takes the next ones, so space is reused
// only from the top: a freed block is marked, and every marked block at the
// top of the stack goes back to free space at once. Each block starts with a
// header, the address of the block below it, with bit 0 set once the block is
// freed; sizes are rounded to whole headers, so every header is aligned.
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/rt.h"

namespace {

constexpr uintptr_t BLOCK_FREED = 1;
constexpr uintptr_t HEADER_SIZE = sizeof(uintptr_t); // 4 in KORVEL.COM
constexpr uintptr_t ALIGN_MASK = HEADER_SIZE - 1;

uintptr_t heap_top;   // the first free byte, aligned
uintptr_t heap_end;   // the end of the arena, aligned
uintptr_t *top_block; // the header of the last block, null for none

} // namespace

void rt_heap_init_aligned(void *start, void *end) {
    top_block = nullptr;
    heap_top = uintptr_t(start);
    heap_end = uintptr_t(end);
}

void rt_heap_init(void *start, uint32_t size) {
    uintptr_t first = (uintptr_t(start) + ALIGN_MASK) & ~ALIGN_MASK;
    uintptr_t last = (uintptr_t(start) + size) & ~ALIGN_MASK;
    if (start == nullptr || last < first) last = first; // no room at all
    rt_heap_init_aligned(reinterpret_cast<void *>(first), reinterpret_cast<void *>(last));
}

namespace rt {

void *heap_alloc(size_t size) {
    if (size == 0) return nullptr;
    // Compared before the rounding, so that no sum can wrap.
    uintptr_t room = heap_end - heap_top;
    // The size rounded to whole headers, and the header: one addition, as the
    // header is a whole header itself.
    uintptr_t needed = (size + HEADER_SIZE + ALIGN_MASK) & ~ALIGN_MASK;
    if (size < room && needed <= room) {
        uintptr_t *block = reinterpret_cast<uintptr_t *>(heap_top);
        *block = uintptr_t(top_block);
        top_block = block;
        heap_top += needed;
        return block + 1;
    }
    error_number = ERROR_NO_MEMORY;
    return nullptr;
}

void heap_free(void *pointer) {
    if (!pointer) return;
    static_cast<uintptr_t *>(pointer)[-1] |= BLOCK_FREED;
    while (top_block && (*top_block & BLOCK_FREED)) {
        heap_top = uintptr_t(top_block);
        top_block = reinterpret_cast<uintptr_t *>(*top_block & ~BLOCK_FREED);
    }
}

} // namespace rt
