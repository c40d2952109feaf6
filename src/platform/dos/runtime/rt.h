// What the start-up of KORVEL.COM hands to the C runtime before main.
#pragma once

#include <stdint.h>

// The heap's arena: malloc carves every block out of these bytes. Until this
// is called malloc returns null.
extern "C" void rt_heap_init(void *start, uint32_t size);

// The same for an arena from start to end, both aligned to a pointer's size
// and start <= end, as the linker script places KORVEL.COM's: without the
// rounding and the check that rt_heap_init makes of any arena.
extern "C" void rt_heap_init_aligned(void *start, void *end);
