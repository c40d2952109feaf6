// The platform seam over Windows: the command line as UTF-16, the streams in
// their readers' encodings, the local clock, file times, device names and the
// console. The only code of the program that calls Windows.
#include <errno.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "platform/dos_date.h"
#include "platform/exit_status.h"
#include "platform/letter_case.h"
#include "platform/platform.h"
#include "platform/windows/stop_rule.h"

// The program's own main (src/front/main.cpp), which the entry below calls
// with the arguments in UTF-8.
int main(int argc, char **argv);

// The C library's fwrite, which --wrap=fwrite leaves under this name.
extern "C" size_t __real_fwrite(const void *data, size_t size, size_t count, FILE *stream);

namespace {

// The console input's own mode, saved while a key is read with none of its
// line editing; every way out of the process puts it back.
DWORD saved_input_mode;
bool input_mode_changed = false;

void restore_console() {
    if (!input_mode_changed) return;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_input_mode);
    input_mode_changed = false;
}

// The UTF-16 form of length bytes of text in the code page (-1: up to and
// with its NUL), in the heap, or null; the caller frees it. *units, where
// asked for, is how many it holds.
wchar_t *wide_text(const char *text, UINT page = CP_UTF8, int length = -1, int *units = nullptr) {
    int size = MultiByteToWideChar(page, 0, text, length, nullptr, 0);
    if (size <= 0) return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(malloc(size_t(size) * sizeof(wchar_t)));
    if (wide && MultiByteToWideChar(page, 0, text, length, wide, size) != size) {
        free(wide);
        wide = nullptr;
    }
    if (wide && units) *units = size;
    return wide;
}

// The bytes of length units of wide in the code page (-1: up to and with
// its NUL), as wide_text gives them. A character that the page lacks becomes
// the page's own stand-in; flags other than none are refused by some pages.
char *paged_text(const wchar_t *wide, UINT page = CP_UTF8, int length = -1, int *bytes = nullptr) {
    int size = WideCharToMultiByte(page, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    char *text = static_cast<char *>(malloc(size_t(size)));
    if (text && WideCharToMultiByte(page, 0, wide, length, text, size, nullptr, nullptr) != size) {
        free(text);
        text = nullptr;
    }
    if (text && bytes) *bytes = size;
    return text;
}

// The page that cmd.exe reads a batch file and a captured line in: the
// console's, which chcp sets; the system's OEM page where there is no
// console.
UINT shell_code_page() {
    UINT page = GetConsoleOutputCP();
    return page ? page : GetOEMCP();
}

// A CR before each LF, as the C library's text streams write: a bare LF
// returns the cursor only in the console's default mode.
bool write_console(HANDLE console, const wchar_t *text, int units) {
    DWORD written;
    for (;;) {
        int line = 0;
        while (line < units && text[line] != L'\n')
            ++line;
        if (line > 0 && !(WriteConsoleW(console, text, DWORD(line), &written, nullptr) &&
                          written == DWORD(line)))
            return false;
        if (line == units) return true;
        if (!(WriteConsoleW(console, L"\r\n", 2, &written, nullptr) && written == 2)) return false;
        text += line + 1;
        units -= line + 1;
    }
}

// The one writer beneath the C library's output calls: length bytes of UTF-8
// to the stream in its reader's encoding. A console takes UTF-16 and shows
// every character; a file, a pipe and NAME.bat take the shell's code page
// through the stream, which makes each LF a CR LF. The front writes a byte
// alone only where it is ASCII, so no character is cut in two. A failure
// marks the stream as the C library's own writes do, for ferror and fclose.
bool put_text(FILE *stream, const char *text, size_t length) {
    if (length == 0) return true; // no conversion takes an empty text
    int units = 0;
    wchar_t *wide = wide_text(text, CP_UTF8, int(length), &units);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    bool written = false;
    if (wide && GetConsoleMode(handle, &mode)) {
        written = write_console(handle, wide, units);
    } else if (wide) {
        int size = 0;
        char *bytes = paged_text(wide, shell_code_page(), units, &size);
        written = bytes && __real_fwrite(bytes, 1, size_t(size), stream) == size_t(size);
        free(bytes);
    }
    free(wide);
    if (!written) stream->_flag |= _IOERR;
    return written;
}

// The one formatting path: the C library's own formatter, so every format
// means what it meant, into the heap, and the text goes to put_text whole.
int put_formatted(FILE *stream, const char *format, va_list arguments) {
    va_list counting;
    va_copy(counting, arguments);
    int length = _vscprintf(format, counting);
    va_end(counting);
    if (length < 0) return -1;
    char *text = static_cast<char *>(malloc(size_t(length) + 1));
    bool written = text && _vsnprintf(text, size_t(length) + 1, format, arguments) == length &&
                   put_text(stream, text, size_t(length));
    free(text);
    return written ? length : -1;
}

bool same_letters(const char *text, const char *upper, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (to_upper_letter(text[i]) != upper[i]) return false;
    return true;
}

// Windows opens a device for CON, NUL, PRN, AUX, COM1-COM9 and LPT1-LPT9, in
// any folder, with any extension and with blanks before it: "NUL.BAT" and
// "sub\com1 .txt" are devices.
bool names_device(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    size_t length = strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ')
        --length;
    if (length == 3)
        return same_letters(name, "CON", 3) || same_letters(name, "NUL", 3) ||
               same_letters(name, "PRN", 3) || same_letters(name, "AUX", 3);
    return length == 4 && (same_letters(name, "COM", 3) || same_letters(name, "LPT", 3)) &&
           name[3] >= '1' && name[3] <= '9';
}

// An errno of KORVEL's own for a name that Windows takes for a device: past
// every number of mingw-w64's errno.h (the last is EWOULDBLOCK, 140), so the
// C library sets it never, and strerror, wrapped, names it.
constexpr int ERRNO_DEVICE_NAME = 0x100;
static_assert(ERRNO_DEVICE_NAME > EWOULDBLOCK);
const char DEVICE_NAME_REASON[] = "Is a device, not a file";

// The keys that only change another key; the dialogue waits past them.
bool is_modifier_key(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
           key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// Ctrl-C or Ctrl-Break in the dialogue, by stop_rule.h. The handler runs on
// a thread of its own. While a line is typed it gives the read a moment to
// return (the console's does under Windows, Wine's does not), so that
// platform_end_line_input ends the run through the normal exit; else it ends
// the run itself, with standard output flushed and the console's mode put
// back: no batch line is written before the dialogue ends, and a stop while
// the values are stored ends with status 5 all the same.
constexpr DWORD STOP_GRACE_MS = 500;
volatile LONG dialogue_phase = PHASE_IDLE;
HANDLE line_ended = nullptr; // set once the read of a line has returned
static_assert(sizeof(LONG) == sizeof(DialoguePhase));
static_assert(EVENT_CTRL_C == CTRL_C_EVENT && EVENT_CTRL_BREAK == CTRL_BREAK_EVENT &&
              EVENT_CONSOLE_CLOSED == CTRL_CLOSE_EVENT && EVENT_LOGOFF == CTRL_LOGOFF_EVENT &&
              EVENT_SHUTDOWN == CTRL_SHUTDOWN_EVENT);

// The step from the phase that the swap finds, so that a step the other
// thread takes meanwhile is not lost.
StopAction take_step(DialogueEvent event) {
    for (;;) {
        LONG phase = dialogue_phase;
        StopStep step = stop_step(DialoguePhase(phase), event);
        if (InterlockedCompareExchange(&dialogue_phase, step.phase, phase) == phase)
            return step.action;
    }
}

BOOL WINAPI note_stop(DWORD event) {
    switch (take_step(DialogueEvent(event))) {
    case STOP_NONE:
        return FALSE;
    case STOP_AT_LINE_END:
        if (WaitForSingleObject(line_ended, STOP_GRACE_MS) == WAIT_OBJECT_0) return TRUE;
        break;
    case STOP_NOW:
        break;
    }
    restore_console();
    fflush(stdout);
    ExitProcess(STATUS_STOPPED);
}

// From the dialogue's first read on, for the rest of the run: between the
// reads and after the last, Windows' own handler would end the process with
// 0xC000013A, which IF ERRORLEVEL 1 takes for a success.
void catch_stops() {
    static bool caught = false;
    if (!caught) caught = SetConsoleCtrlHandler(note_stop, TRUE) != 0;
}

// Like DOS function 07h from the console: no echo, no line editing, Ctrl-C
// the byte 3 rather than a signal.
int16_t read_console_key(HANDLE input, DWORD mode) {
    saved_input_mode = mode;
    input_mode_changed = SetConsoleMode(input, 0) != 0;
    int16_t key = KEY_END_OF_INPUT;
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count) || count != 1) break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD &event = record.Event.KeyEvent;
        if (event.uChar.AsciiChar != 0) {
            key = int16_t(static_cast<unsigned char>(event.uChar.AsciiChar));
            break;
        }
        if (is_modifier_key(event.wVirtualKeyCode)) continue;
        key = KEY_EXTENDED; // a function or cursor key: one event, wholly read
        break;
    }
    restore_console();
    return key;
}

} // namespace

// The entry (linked with -municode): Windows gives the command line in
// UTF-16, the program takes bytes; UTF-8 holds every name that cmd.exe can
// pass, and every file is opened by its UTF-16 name again.
extern "C" int wmain(int argc, wchar_t **wide_argv) {
    // The writer's fwrite would give standard error a buffer, and a message
    // would follow what standard output writes after it.
    setvbuf(stderr, nullptr, _IONBF, 0);
    char **argv = static_cast<char **>(calloc(size_t(argc) + 1, sizeof(char *)));
    if (!argv) return STATUS_NO_MEMORY_TO_RUN;
    for (int i = 0; i < argc; ++i) {
        argv[i] = paged_text(wide_argv[i]);
        if (!argv[i]) return STATUS_NO_MEMORY_TO_RUN;
    }
    return main(argc, argv);
}

// The program's one fopen (NAME.bat; linked with --wrap=fopen): the name
// opens by its UTF-16 form, and a device name is refused, since what is
// written to a device is not kept (and a port could block the run).
extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
    if (names_device(path)) {
        errno = ERRNO_DEVICE_NAME;
        return nullptr;
    }
    wchar_t *wide_path = wide_text(path);
    wchar_t *wide_mode = wide_text(mode);
    FILE *file = wide_path && wide_mode ? _wfopen(wide_path, wide_mode) : nullptr;
    free(wide_path);
    free(wide_mode);
    return file;
}

// The C library's output calls of the program (linked with --wrap; the
// build refuses an object that calls one not wrapped): printf and its
// kindred, and the calls the compiler makes of them, format once and write
// through put_text.
extern "C" {

int __wrap_vfprintf(FILE *stream, const char *format, va_list arguments) {
    return put_formatted(stream, format, arguments);
}

int __wrap_vprintf(const char *format, va_list arguments) {
    return put_formatted(stdout, format, arguments);
}

int __wrap_fprintf(FILE *stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = put_formatted(stream, format, arguments);
    va_end(arguments);
    return length;
}

int __wrap_printf(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = put_formatted(stdout, format, arguments);
    va_end(arguments);
    return length;
}

int __wrap_fputs(const char *text, FILE *stream) {
    return put_text(stream, text, strlen(text)) ? 0 : EOF;
}

int __wrap_puts(const char *text) {
    return put_text(stdout, text, strlen(text)) && put_text(stdout, "\n", 1) ? 0 : EOF;
}

int __wrap_fputc(int c, FILE *stream) {
    char byte = char(c);
    return put_text(stream, &byte, 1) ? static_cast<unsigned char>(byte) : EOF;
}

int __wrap_putc(int c, FILE *stream) {
    return __wrap_fputc(c, stream);
}

int __wrap_putchar(int c) {
    return __wrap_fputc(c, stdout);
}

size_t __wrap_fwrite(const void *data, size_t size, size_t count, FILE *stream) {
    return put_text(stream, static_cast<const char *>(data), size * count) ? count : 0;
}

} // extern "C"

// The reasons the front writes (linked with --wrap=strerror): msvcrt's
// texts, and KORVEL's own for a refused device name.
extern "C" char *__real_strerror(int number);
extern "C" char *__wrap_strerror(int number) {
    if (number == ERRNO_DEVICE_NAME) return const_cast<char *>(DEVICE_NAME_REASON);
    return __real_strerror(number);
}

const char PLATFORM_LINE_END[] = "\n";

SystemDate platform_today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return SystemDate{int16_t(now.wYear), int16_t(now.wMonth), int16_t(now.wDay)};
}

FileDateResult platform_file_date(const char *path, uint16_t *packed_date) {
    // A device opens, but has no stamp, as under DOS; a port is not opened.
    if (names_device(path)) return FILE_DATE_NO_STAMP;
    wchar_t *wide_path = wide_text(path);
    if (!wide_path) return FILE_DATE_CANNOT_OPEN;
    // Without backup semantics a directory does not open, as under DOS.
    HANDLE file =
        CreateFileW(wide_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    free(wide_path);
    if (file == INVALID_HANDLE_VALUE) return FILE_DATE_CANNOT_OPEN;
    BY_HANDLE_FILE_INFORMATION information;
    bool stamped = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!stamped) return FILE_DATE_NO_STAMP;
    // The local date of that day, by the zone's rule for it, not today's.
    SYSTEMTIME universal, local;
    if (!FileTimeToSystemTime(&information.ftLastWriteTime, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return FILE_DATE_NO_STAMP;
    *packed_date = pack_dos_date(local.wYear, local.wMonth, local.wDay);
    return FILE_DATE_OK;
}

int16_t platform_read_key() {
    // The handler comes first, so that no stop finds the prompt shown, or the
    // console's mode changed, with Windows' own handler in place: Ctrl-Break
    // signals in the console's key mode too, and keys from a pipe can wait.
    take_step(EVENT_KEY_BEGINS);
    catch_stops();
    fflush(stdout); // the prompt must be out before the wait
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    int16_t key;
    if (GetConsoleMode(input, &mode)) {
        key = read_console_key(input, mode);
    } else {
        // Through the stream, so that keys and a typed date are read in order.
        int c = getchar();
        key = c == EOF ? KEY_END_OF_INPUT : int16_t(c & 0xFF);
    }
    take_step(EVENT_KEY_ENDS);
    return key;
}

void platform_begin_line_input() {
    if (!line_ended) line_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (line_ended) ResetEvent(line_ended);
    take_step(EVENT_LINE_BEGINS);
    catch_stops();
}

void platform_end_line_input() {
    StopAction action = take_step(EVENT_LINE_ENDS);
    if (line_ended) SetEvent(line_ended);
    if (action == STOP_NOW) platform_exit(STATUS_STOPPED);
}

void platform_clear_screen() {
    fflush(stdout);
    // Output into a file or a pipe stays as it is.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(output, &screen)) return;
    const SMALL_RECT &window = screen.srWindow;
    DWORD width = DWORD(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        COORD start = {window.Left, row};
        DWORD written;
        FillConsoleOutputCharacterA(output, ' ', width, start, &written);
        FillConsoleOutputAttribute(output, screen.wAttributes, width, start, &written);
    }
    SetConsoleCursorPosition(output, COORD{window.Left, window.Top});
}

HelpRequest platform_help_request(const char *) {
    return HELP_NONE;
}

// The manual as the Windows package holds it, beside KORVEL.EXE.
const char PLATFORM_MANUAL_LINE[] = "Manual: KORVEL.TXT\n";

// What standard output holds goes out first, so the order stays.
void platform_errors_to_output() {
    fflush(stdout);
    fflush(stderr);
    _dup2(_fileno(stdout), _fileno(stderr));
}

// A closed pipe fails the write, as every write error does.
void platform_catch_output_errors() {}

// Whether the text comes back whole from the shell's page: one round trip
// answers for every page, where UTF-8, UTF-7, the ISO-2022 pages and others
// refuse WC_NO_BEST_FIT_CHARS or the used-default flag. A best-fit stand-in
// ("O" for "\u00D8" in page 437) comes back as another character.
bool platform_shell_can_read(const char *text) {
    UINT page = shell_code_page();
    wchar_t *wide = wide_text(text);
    char *bytes = wide ? paged_text(wide, page) : nullptr;
    wchar_t *back = bytes ? wide_text(bytes, page) : nullptr;
    bool same = back && wcscmp(wide, back) == 0;
    free(back);
    free(bytes);
    free(wide);
    return same;
}

void platform_exit(int16_t status) {
    fflush(nullptr);
    restore_console();
    exit(status);
}

const DosMemory *platform_dos_memory() {
    return nullptr;
}

const char PLATFORM_NO_DOS_MEMORY[] =
    "ENVtype 1 and 2 need MS-DOS memory, which cmd.exe has not; use ENVtype 3 on Windows\n";
