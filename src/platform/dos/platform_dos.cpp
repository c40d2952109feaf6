// The platform seam over MS-DOS and the PC BIOS.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/dos_services.h"
#include "platform/dos/far.h"
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"
#include "platform/platform.h"

namespace {

// BIOS data area: rows on screen minus one (EGA and later; 0 before), columns.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t BIOS_LAST_ROW = 0x84;
constexpr uint16_t BIOS_COLUMNS = 0x4A;
constexpr uint8_t DEFAULT_LAST_ROW = 24;
constexpr uint8_t DEFAULT_COLUMNS = 80;

// True when the handle is the console in the given direction (a file, NUL
// or a serial port is not).
bool is_console(uint16_t handle, uint16_t direction) {
    uint16_t info = device_information(handle);
    return (info & DEVICE_IS_CHARACTER) != 0 && (info & direction) != 0;
}

// Function 07h: one byte from standard input, no echo, no break check.
uint8_t direct_console_input() {
    uint16_t ax = 0x0700;
    asm volatile("int $0x21" : "+a"(ax));
    return static_cast<uint8_t>(ax);
}

} // namespace

const char PLATFORM_LINE_END[] = "\n";

SystemDate platform_today() {
    uint16_t ax = 0x2A00;
    uint16_t cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx));
    return SystemDate{static_cast<int16_t>(cx), static_cast<int16_t>(dx >> 8),
                      static_cast<int16_t>(dx & 0xFF)};
}

FileDateResult platform_file_date(const char *path, uint16_t *packed_date) {
    int16_t opened = dos::open_read(path);
    if (opened < 0) return FILE_DATE_CANNOT_OPEN;
    uint16_t handle = static_cast<uint16_t>(opened);
    // A device (NUL, CON, ...) opens like a file but has no stamp; DOS
    // reports a zero date for it. Function 5700h leaves AX as it was when it
    // fails: only CF tells.
    bool failed = (device_information(handle) & DEVICE_IS_CHARACTER) != 0;
    if (!failed) {
        uint16_t ax = 0x5700;
        uint16_t cx, dx;
        asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(failed) : "b"(handle));
        if (!failed) *packed_date = dx;
    }
    dos::close(handle);
    return failed ? FILE_DATE_NO_STAMP : FILE_DATE_OK;
}

int16_t platform_read_key() {
    fflush(stdout); // the prompt must be on the screen before the wait
    if (!is_console(dos::STDIN_HANDLE, DEVICE_CONSOLE_INPUT)) {
        // Through the stream, so bytes that the date entry left are seen in
        // order. getchar gives 0..255, or EOF, which is KEY_END_OF_INPUT.
        static_assert(EOF == KEY_END_OF_INPUT);
        return static_cast<int16_t>(getchar());
    }
    // DOS gives a function or cursor key as 00h and then its scan code. E0h
    // is a character of its own (alpha in code page 437), not a prefix.
    uint8_t key = direct_console_input();
    if (key == 0x00) {
        direct_console_input();
        return KEY_EXTENDED;
    }
    return key;
}

void platform_begin_line_input() {}

void platform_end_line_input() {}

void platform_clear_screen() {
    // Output into a file or a device other than the screen stays as it is.
    if (!is_console(dos::STDOUT_HANDLE, DEVICE_CONSOLE_OUTPUT)) return;
    fflush(stdout);
    uint8_t last_row = far_read_byte(BIOS_DATA_SEGMENT, BIOS_LAST_ROW);
    if (last_row == 0) last_row = DEFAULT_LAST_ROW;
    // The columns are a word, but a text mode never has more than DL can name.
    uint8_t columns = far_read_byte(BIOS_DATA_SEGMENT, BIOS_COLUMNS);
    if (columns == 0) columns = DEFAULT_COLUMNS;
    uint16_t bottom_right = static_cast<uint16_t>(last_row << 8 | (columns - 1));
    // Blank in the attribute already under the cursor (function 08h gives
    // it in AH), so a coloured screen keeps its colours.
    uint16_t cell = 0x0800;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(cell)
                 : "b"(static_cast<uint16_t>(0))
                 : "cc");
    // Some BIOSes lose BP and DS in the scroll call.
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "int $0x10\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp"
                 :
                 : "a"(static_cast<uint16_t>(0x0600)), "b"(static_cast<uint16_t>(cell & 0xFF00)),
                   "c"(static_cast<uint16_t>(0)), "d"(bottom_right)
                 : "memory", "cc");
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 :
                 : "a"(static_cast<uint16_t>(0x0200)), "b"(static_cast<uint16_t>(0)),
                   "d"(static_cast<uint16_t>(0))
                 : "memory", "cc");
}

HelpRequest platform_help_request(const char *) {
    return HELP_NONE;
}

const char PLATFORM_MANUAL_LINE[] = "Details: KORVEL.TXT\n";

// Standard error writes out at every call, so nothing of it is waiting.
void platform_errors_to_output() {
    rt::standard_error.handle = dos::STDOUT_HANDLE;
}

void platform_exit(int16_t status) {
    exit(status);
}

const DosMemory *platform_dos_memory() {
    return real_dos_memory();
}
