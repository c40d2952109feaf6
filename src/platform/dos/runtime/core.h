// The core of KORVEL.COM's C runtime. It compiles for DOS and for the host
// alike, so the tests run it against the host's C library; the standard
// names that the program calls (libc.cpp, DOS only) forward to it.
//
// Everything here has C-library semantics, with long as 32 bits: what a DOS
// C library would do, and what the Linux build prints for the same input.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace rt {

constexpr int END_OF_FILE = -1;

// Error numbers, with the host C library's values so both builds agree.
constexpr int ERROR_NO_ENTRY = 2;       // ENOENT
constexpr int ERROR_IO = 5;             // EIO
constexpr int ERROR_BAD_HANDLE = 9;     // EBADF
constexpr int ERROR_NO_MEMORY = 12;     // ENOMEM
constexpr int ERROR_ACCESS = 13;        // EACCES
constexpr int ERROR_INVALID = 22;       // EINVAL
constexpr int ERROR_TOO_MANY_OPEN = 24; // EMFILE
constexpr int ERROR_NO_SPACE = 28;      // ENOSPC
constexpr int ERROR_RANGE = 34;         // ERANGE
// KORVEL's own, at numbers that the host's C library leaves unused: a DOS
// refusal that none of the texts fits, and a name that DOS takes for a
// device (CON, NUL, LPT1, ...), which no file can have.
constexpr int ERROR_OTHER = 41;
constexpr int ERROR_DEVICE = 58;

// The error number (errno of the DOS build), 16 bits wide.
extern int16_t error_number;

// The text for an error number: the host's text for each number above that
// the program can print (ENOENT, EIO, EACCES, EMFILE, ENOSPC), "Is a
// device, not a file" for ERROR_DEVICE, and "Unknown error" for every other
// number, ERANGE included: the program clears strtol's range error.
const char *error_text(int number);

// The error number for a refusal of the DOS services (dos_io.h), minus
// DOS's code: ENOENT for file or path not found, EMFILE for too many open
// files, EACCES for access denied, EIO for a critical error, ERROR_OTHER
// for any other code.
int error_of_dos(int16_t refusal);

// --- strings and memory, as their C namesakes ---
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcpy(char *to, const char *from);
char *strcat(char *to, const char *from);
char *strchr(const char *s, int c);
void *memcpy(void *to, const void *from, size_t n);
void *memmove(void *to, const void *from, size_t n);
void *memset(void *to, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);

// strtol over a 32-bit long: the value, clamped to the int32_t range with
// error_number = ERROR_RANGE; ERROR_INVALID and 0 for a base other than 0
// or 2..36. *end (when end is not null) gets the first character not used,
// or text itself when no digit was.
int32_t strtol(const char *text, char **end, int base);

// --- the heap over the arena that rt_heap_init (rt.h) hands over ---
// A stack: each block lies after the one before. Null for 0 bytes and when
// the free space at the top does not hold the request (then error_number =
// ERROR_NO_MEMORY). Blocks are aligned to a pointer's size, and each takes
// a header of that size before it (4 bytes in KORVEL.COM).
void *heap_alloc(size_t size);
// Takes null, or a block of heap_alloc not yet freed. Its space, and that of
// every freed block below it, becomes free once the blocks above it are
// freed too: blocks given back in any order are all reused in the end.
void heap_free(void *block);

// --- formatted output ---
struct Sink {
    void (*put)(Sink *sink, char c);
};

// printf's conversions %s and %c, and %%, without flags, widths or
// precisions: what the program's formats use. Any other byte after a "%" is
// written alone and reads no argument; a "%" that ends the format is dropped.
// Returns the count of characters handed to the sink.
int vformat(Sink *sink, const char *format, va_list args);

// --- formatted input ---
// The byte given back is 16 bits wide, which holds 0..255 and END_OF_FILE:
// no 66h prefix where KORVEL.COM reads, sets and tests it.
struct Source {
    int (*get)(Source *source); // a byte 0..255, or END_OF_FILE
    int16_t pushback;           // the byte given back, or END_OF_FILE for none
};

int source_get(Source *source);
// Gives one byte back; END_OF_FILE, or a second byte, is refused (END_OF_FILE).
int source_unget(int c, Source *source);

// scanf for the directives %d (after optional white space), white space (any
// amount, none included) and literal bytes: what the dialogue passes it. A
// "%" is always read as "%d", whatever follows it; a lone "%" at the end,
// which -Wformat refuses at compile time, would be read past. Returns the
// count of numbers stored; unlike scanf, never END_OF_FILE. A number beyond
// 32 bits keeps its low 32 bits, as the host's does up to 63. One byte is
// read ahead from the start, so the format should begin with a directive
// that reads; the byte that ended the scan is given back.
int vscan(Source *source, const char *format, va_list args);

// --- text streams over DOS handles ---
// STREAM_ERROR is the top bit: a failed stream's answer, END_OF_FILE, is
// then the flags' sign spread over the int.
constexpr uint8_t STREAM_ERROR = 0x80;     // a read or write failed; sticky
constexpr uint8_t STREAM_END = 0x02;       // the input ended
constexpr uint8_t STREAM_EACH_CALL = 0x04; // written out at the end of every call
constexpr uint8_t STREAM_AFTER_CR = 0x08;  // the last byte read was a carriage return
constexpr uint8_t STREAM_BUFFER_SIZE = 128;

struct Stream {
    Sink sink;      // first: a Sink pointer is the stream's
    Source source;  // reads one byte at a time, nothing ahead
    int16_t handle; // -1 when closed
    uint8_t flags;
    uint8_t count; // bytes waiting in buffer
    char *buffer;  // STREAM_BUFFER_SIZE bytes
};

// Handles 0, 1 and 2. Standard output and standard error are written out at
// the end of every call, so they keep their order with each other and with
// direct console access.
extern Stream standard_input, standard_output, standard_error;

// fopen for mode "w" (created or emptied, text): one file at a time.
Stream *stream_open(const char *path, const char *mode);
// fopen's error_number: EINVAL for another mode, EMFILE while the file is
// open, ERROR_DEVICE for a device's name, else DOS's reason (error_of_dos).
// fclose, fflush, ferror; stream_flush_all is fflush(NULL), every stream
// that can hold output. A stream that ever failed to write makes fflush and
// fclose return END_OF_FILE, so a lost line is never reported as success;
// error_number is set where a write or the close fails: ENOSPC for a write
// that DOS completed short (a full disk), else DOS's reason.
int stream_close(Stream *stream);
int stream_flush(Stream *stream);
int stream_flush_all();
int stream_error(Stream *stream);
// fputc, fputs, vfprintf: "\n" goes out as CR LF.
int stream_put(int c, Stream *stream);
int stream_puts(const char *s, Stream *stream);
int stream_vprintf(Stream *stream, const char *format, va_list args);
// fgetc and ungetc: carriage returns are dropped, so CR LF reads as "\n".
// A prompt is out before a read waits: every call that writes standard
// output writes it out at its end.
int stream_get(Stream *stream);
int stream_unget(int c, Stream *stream);

// perror: "prefix: text\n" on standard error ("text\n" without a prefix).
void print_error(const char *prefix);

// exit: closes the open file (standard output and standard error are always
// written out already) and ends the process with the status's low byte.
[[noreturn]] void exit_process(int status);

} // namespace rt
