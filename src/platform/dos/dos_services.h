// What the DOS side of the platform shares between its files: the values the
// start-up of KORVEL.COM learns before main, the device query, and the
// real-memory DosMemory.
#pragma once

#include <stdint.h>

#include "dosmem/dosmem.h"

// The segment of the program's own PSP, as DOS passed it at the start.
uint16_t startup_psp_segment();

// The DOS version (function 30h) read at the start.
DosVersion startup_dos_version();

// Device information word of IOCTL 4400h, 0 when DOS refuses the handle.
constexpr uint16_t DEVICE_CONSOLE_INPUT = 0x01;
constexpr uint16_t DEVICE_CONSOLE_OUTPUT = 0x02;
constexpr uint16_t DEVICE_IS_CHARACTER = 0x80; // not a file
uint16_t device_information(uint16_t handle);

// DosMemory over the machine's real memory (real_memory.cpp).
const DosMemory *real_dos_memory();
