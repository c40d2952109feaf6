// What the DOS side of the platform shares between its files: the values the
// start-up of KORVEL.COM learns before main, the device query, and the
// real-memory DosMemory.
#pragma once

#include <stdint.h>

#include "dosmem/dosmem.h"

// The segment of the program's own PSP, where DOS loaded the program.
uint16_t startup_psp_segment();

// The DOS version (function 30h) read at the start.
DosVersion startup_dos_version();

// Device information word of IOCTL 4400h, 0 when DOS refuses the handle.
constexpr uint16_t DEVICE_CONSOLE_INPUT = 0x01;
constexpr uint16_t DEVICE_CONSOLE_OUTPUT = 0x02;
constexpr uint16_t DEVICE_IS_CHARACTER = 0x80; // not a file
uint16_t device_information(uint16_t handle);

// What KORVEL's critical-error handler (start.S) answers: Fail (3) from DOS 3
// on; under DOS 2, which knows no Fail, 0 (Ignore), and the call that met the
// error fails all the same: the calls that may meet one go through dos_call
// (start.S) in place of INT 21h.
extern "C" uint8_t critical_answer;
constexpr uint8_t CRITICAL_FAIL = 3;

// Written in a DOS call's asm in place of "int $0x21".
#define DOS_CALL "callw dos_call"

// DosMemory over the machine's real memory (real_memory.cpp).
const DosMemory *real_dos_memory();
