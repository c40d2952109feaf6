// What the start-up of KORVEL.COM hands to the C runtime before main.
#pragma once

#include <stdint.h>

// The heap's arena: malloc carves every block out of these bytes. Until this
// is called malloc returns null.
extern "C" void rt_heap_init(void *start, uint32_t size);
