// The platform seam over MS-DOS and the PC BIOS.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/dos_services.h"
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
bool is_console(uint16_t handle, uint8_t direction) {
    // Both bits are in the low byte: byte-wide tests are the shorter code.
    uint8_t info = static_cast<uint8_t>(device_information(handle));
    return (info & DEVICE_IS_CHARACTER) != 0 && (info & direction) != 0;
}

// Function 07h: one byte from standard input, no echo, no break check.
uint8_t direct_console_input() {
    uint8_t key;
    asm volatile("movb $0x07, %%ah\n\t"
                 "int $0x21"
                 : "=a"(key));
    return key;
}

} // namespace

const char PLATFORM_LINE_END[] = "\n";

SystemDate platform_today() {
    uint16_t cx, dx;
    asm volatile("movb $0x2A, %%ah\n\t"
                 "int $0x21"
                 : "=c"(cx), "=d"(dx)
                 :
                 : "ax");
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
        uint16_t cx, dx;
        asm volatile("movw $0x5700, %%ax\n\t" DOS_CALL
                     : "=c"(cx), "=d"(dx), "=@ccc"(failed)
                     : "b"(handle)
                     : "ax");
        if (!failed) *packed_date = dx;
    }
    dos::close(handle);
    return failed ? FILE_DATE_NO_STAMP : FILE_DATE_OK;
}

int16_t platform_read_key() {
    // No flush: the runtime writes standard output out at the end of every
    // call, so the prompt is on the screen already.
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
    // Nothing of standard output waits to be written (see platform_read_key).
    // The three BIOS calls in one block, where a byte move sets what the
    // compiler would load as 32 bits: the attribute under the cursor
    // (function 08h gives it in AH), the window blanked in that attribute so
    // that a coloured screen keeps its colours, and the cursor at the top
    // left. The window's last row and column are read from the BIOS data area
    // through FS. Some BIOSes lose BP and DS in the scroll call.
    asm volatile(
        "pushl %%ebp\n\t"
        "movb $0x08, %%ah\n\t"
        "xorw %%bx, %%bx\n\t"
        "int $0x10\n\t"
        "movb %%ah, %%bh\n\t"
        "pushw %[data]\n\t"
        "popw %%fs\n\t"
        "movb %%fs:%c[last_row], %%dh\n\t"
        "testb %%dh, %%dh\n\t"
        "jnz 1f\n\t"
        "movb %[default_last_row], %%dh\n"
        "1:\n\t"
        // The columns are a word, but a text mode never has more than DL can
        // name. The last column is one less, and the borrow tells a 0.
        "movb %%fs:%c[columns], %%dl\n\t"
        "subb $1, %%dl\n\t"
        "jnc 2f\n\t"
        "movb %[default_last_column], %%dl\n"
        "2:\n\t"
        "movw $0x0600, %%ax\n\t"
        "xorw %%cx, %%cx\n\t"
        "pushw %%ds\n\t"
        "int $0x10\n\t"
        "popw %%ds\n\t"
        "movb $0x02, %%ah\n\t"
        "xorb %%bh, %%bh\n\t"
        "xorw %%dx, %%dx\n\t"
        "int $0x10\n\t"
        "popl %%ebp"
        :
        : [data] "i"(BIOS_DATA_SEGMENT), [last_row] "i"(BIOS_LAST_ROW), [columns] "i"(BIOS_COLUMNS),
          [default_last_row] "i"(DEFAULT_LAST_ROW), [default_last_column] "i"(DEFAULT_COLUMNS - 1)
        : "eax", "ebx", "ecx", "edx", "memory", "cc");
}

HelpRequest platform_help_request(const char *) {
    return HELP_NONE;
}

const char PLATFORM_MANUAL_LINE[] = "Manual: %DOSDIR%\\DOC\\KORVEL\\KORVEL.TXT\n";

// Standard error writes out at every call, so nothing of it is waiting.
void platform_errors_to_output() {
    rt::standard_error.handle = dos::STDOUT_HANDLE;
}

// A failed write comes back from DOS as a failure or a short count.
void platform_catch_output_errors() {}

// DOS shells take the name's bytes as they are, in the code page they came in.
bool platform_shell_can_read(const char *) {
    return true;
}

void platform_exit(int16_t status) {
    exit(status);
}

const DosMemory *platform_dos_memory() {
    return real_dos_memory();
}

// Never shown: DOS memory is always there (and the linker drops the text).
const char PLATFORM_NO_DOS_MEMORY[] = "ENVtype 1 and 2 need MS-DOS memory\n";
