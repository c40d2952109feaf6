/*
 * Counts every wrapped malloc and fails the one that finds the countdown at 0.
 */
#include "failing_malloc.h"

namespace {
long countdown = -1;
long seen = 0;
} // namespace

extern "C" void *__real_malloc(size_t size);

extern "C" void *__wrap_malloc(size_t size) {
    ++seen;
    // The failing call leaves -1, which disarms the countdown.
    if (countdown >= 0 && countdown-- == 0) return nullptr;
    return __real_malloc(size);
}

void fail_malloc_after(long calls) {
    countdown = calls;
    seen = 0;
}

long mallocs_seen() {
    return seen;
}
