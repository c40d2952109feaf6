// The C library names of KORVEL.COM, each a thin door into the runtime core
// (core.h). Only the DOS build compiles this file; the host has its own C
// library under these names.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"

static_assert(EOF == rt::END_OF_FILE);
static_assert(ENOENT == rt::ERROR_NO_ENTRY && EIO == rt::ERROR_IO &&
              EBADF == rt::ERROR_BAD_HANDLE && ENOMEM == rt::ERROR_NO_MEMORY &&
              EACCES == rt::ERROR_ACCESS && EINVAL == rt::ERROR_INVALID &&
              EMFILE == rt::ERROR_TOO_MANY_OPEN && ENOSPC == rt::ERROR_NO_SPACE &&
              ERANGE == rt::ERROR_RANGE);
static_assert(sizeof(long) == sizeof(int32_t), "strtol's long is the core's 32 bits");

// The arguments after format, as va_start makes them: the list of a 32-bit
// x86 is a plain pointer, the address of the first. va_start would also
// store it in a stack slot that nothing reads, as the build keeps dead
// stores (-fno-tree-dse): 8 or 9 bytes in each of printf, fprintf and scanf.
#define ARGUMENTS_AFTER(format) static_cast<va_list>(__builtin_next_arg(format))
static_assert(__is_same(va_list, char *), "the argument list is a pointer");

extern "C" {

int printf(const char *format, ...) {
    return rt::stream_vprintf(stdout, format, ARGUMENTS_AFTER(format));
}

int fprintf(FILE *stream, const char *format, ...) {
    return rt::stream_vprintf(stream, format, ARGUMENTS_AFTER(format));
}

int vprintf(const char *format, va_list args) {
    return rt::stream_vprintf(stdout, format, args);
}

int vfprintf(FILE *stream, const char *format, va_list args) {
    return rt::stream_vprintf(stream, format, args);
}

int fputs(const char *s, FILE *stream) {
    return rt::stream_puts(s, stream);
}

int puts(const char *s) {
    return rt::stream_puts(s, stdout) == EOF ? EOF : rt::stream_put('\n', stdout);
}

int fputc(int c, FILE *stream) {
    return rt::stream_put(c, stream);
}

int putc(int c, FILE *stream) {
    return rt::stream_put(c, stream);
}

int putchar(int c) {
    return rt::stream_put(c, stdout);
}

int fgetc(FILE *stream) {
    return rt::stream_get(stream);
}

int getc(FILE *stream) {
    return rt::stream_get(stream);
}

int getchar(void) {
    return rt::stream_get(stdin);
}

int ungetc(int c, FILE *stream) {
    return rt::stream_unget(c, stream);
}

int scanf(const char *format, ...) {
    return rt::vscan(&stdin->source, format, ARGUMENTS_AFTER(format));
}

FILE *fopen(const char *path, const char *mode) {
    return rt::stream_open(path, mode);
}

int fclose(FILE *stream) {
    return rt::stream_close(stream);
}

// The null stream is told apart here, so that a program that never flushes
// every stream does not carry the code for it.
// Out of line, as a copy in each caller costs KORVEL.COM more than the call.
__attribute__((noinline)) int fflush(FILE *stream) {
    return stream ? rt::stream_flush(stream) : rt::stream_flush_all();
}

int ferror(FILE *stream) {
    return rt::stream_error(stream);
}

void perror(const char *prefix) {
    rt::print_error(prefix);
}

char *strerror(int number) {
    return const_cast<char *>(rt::error_text(number));
}

void *malloc(size_t size) {
    return rt::heap_alloc(size);
}

void free(void *block) {
    rt::heap_free(block);
}

long strtol(const char *text, char **end, int base) {
    return rt::strtol(text, end, base);
}

// Out of line: it is then exit_process's one copy, which every caller calls
// and the Ctrl-C handler (start.S) jumps to, where exit was a call of its
// own to exit_process.
__attribute__((noinline)) void exit(int status) {
    rt::exit_process(status);
}

void abort(void) {
    dos::terminate(3);
}

size_t strlen(const char *s) {
    return rt::strlen(s);
}

int strcmp(const char *a, const char *b) {
    return rt::strcmp(a, b);
}

int strncmp(const char *a, const char *b, size_t n) {
    return rt::strncmp(a, b, n);
}

char *strcpy(char *to, const char *from) {
    return rt::strcpy(to, from);
}

char *strcat(char *to, const char *from) {
    return rt::strcat(to, from);
}

char *strchr(const char *s, int c) {
    return rt::strchr(s, c);
}

void *memcpy(void *to, const void *from, size_t n) {
    return rt::memcpy(to, from, n);
}

void *memmove(void *to, const void *from, size_t n) {
    return rt::memmove(to, from, n);
}

void *memset(void *to, int c, size_t n) {
    return rt::memset(to, c, n);
}

int memcmp(const void *a, const void *b, size_t n) {
    return rt::memcmp(a, b, n);
}

} // extern "C"
