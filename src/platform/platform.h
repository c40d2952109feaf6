// The narrow seam between the program and the system it runs on. Realised
// for Linux in platform/host, for MS-DOS in platform/dos and for Windows in
// platform/windows; everything else
// in the program reaches the system only through these calls (and the C
// library's streams, heap and conversions).
#pragma once

#include <stdint.h>

struct DosMemory;

struct SystemDate {
    int16_t year;  // full year
    int16_t month; // 1..12
    int16_t day;   // 1..31
};

// Today's date from the system clock (DOS function 2Ah; local date on Linux
// and Windows).
SystemDate platform_today();

enum FileDateResult : int16_t {
    FILE_DATE_OK = 0,
    FILE_DATE_CANNOT_OPEN = 1, // the file cannot be opened for reading
    FILE_DATE_NO_STAMP = 2,    // opened, but its date could not be read
};

// The DOS packed date of the file's last write: bits 0-4 day, 5-8 month,
// 9-15 year - 1980. On Linux and Windows made from the last-write time as a
// local date.
FileDateResult platform_file_date(const char *path, uint16_t *packed_date);

// Keys as the dialogue sees them.
constexpr int16_t KEY_END_OF_INPUT = -1; // nothing more can be read
constexpr int16_t KEY_EXTENDED = -2;     // a function or cursor key, wholly consumed

// One key, without echo and without waiting for a line end: 0..255, or one
// of the KEY_ values above. Ctrl-C arrives as the byte 3.
int16_t platform_read_key();

// Around the reading of a typed line (the date entry). A stop typed meanwhile
// (Ctrl-C) ends the run with STATUS_STOPPED: on Linux the read returns at
// once and platform_end_line_input ends the run through platform_exit; under
// DOS, KORVEL.COM's own Ctrl-C handler ends it inside the read; on Windows
// the console's handler ends it when the read has not returned a moment later.
void platform_begin_line_input();
void platform_end_line_input();

// Blank the text window and put the cursor at its top left corner.
void platform_clear_screen();

// What a first argument asks for in place of a run.
enum HelpRequest : int16_t {
    HELP_NONE = 0,    // nothing: a run
    HELP_USAGE = 1,   // the banner, the usage text and where the manual is
    HELP_VERSION = 2, // the banner alone
};

// The system's own help forms, beyond the "/?" and "-?" of every build:
// Linux's --help and --version; none under DOS or Windows.
HelpRequest platform_help_request(const char *argument);

// The help text's last line: where the manual lies as this system's package
// installs it, "Manual: ...\n".
extern const char PLATFORM_MANUAL_LINE[];

// From here on what is written to standard error goes to standard output:
// help that was asked for belongs where a pipe or a file takes it, and
// COMMAND.COM cannot redirect standard error.
void platform_errors_to_output();

// From here on standard output carries the run's result (the printed values,
// the help), so a write to it that fails must end the run with a status the
// front chooses: on Linux a closed pipe then fails the write instead of
// ending the process by a signal. Nothing to do under DOS and Windows.
void platform_catch_output_errors();

// Whether the shell that reads NAME.bat and a captured line can hold every
// character of the text as KORVEL writes it: on Windows the console's code
// page, which cmd.exe reads a batch file and a command's output in (KORVEL.EXE
// holds texts as UTF-8 and writes each stream in its reader's encoding);
// elsewhere every text, as its bytes go out as they are.
bool platform_shell_can_read(const char *text);

// Flush and close the open streams and end the process with the status.
[[noreturn]] void platform_exit(int16_t status);

// What a text stream is given after a line so that the file holds a DOS line
// end (CR LF), as a batch file must: a DOS text stream turns "\n" into CR LF
// itself, as a Windows one does; a Linux stream writes every byte as it is.
extern const char PLATFORM_LINE_END[];

// The system's DOS memory, or null where there is none (the Linux and
// Windows builds).
const DosMemory *platform_dos_memory();

// Why ENVtype 1 and 2 end the run where there is no DOS memory, in the
// system's own words, with its line end: "ENVtype 1 and 2 need ...\n".
extern const char PLATFORM_NO_DOS_MEMORY[];

// Writes the message to standard error unchanged (no line end added) and ends
// the process with the status.
[[noreturn]] void fatal_exit(const char *message, int16_t status);
