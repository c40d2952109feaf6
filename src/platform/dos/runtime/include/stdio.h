// Standard I/O of KORVEL.COM: text streams over DOS handles (runtime/core.h).
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace rt {
struct Stream;
extern Stream standard_input, standard_output, standard_error;
} // namespace rt

typedef rt::Stream FILE;

#define EOF (-1)
#define stdin (&rt::standard_input)
#define stdout (&rt::standard_output)
#define stderr (&rt::standard_error)

extern "C" {

int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vprintf(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
int vfprintf(FILE *stream, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
int fputs(const char *s, FILE *stream);
int puts(const char *s);
int fputc(int c, FILE *stream);
int putc(int c, FILE *stream);
int putchar(int c);

int fgetc(FILE *stream);
int getc(FILE *stream);
int getchar(void);
int ungetc(int c, FILE *stream);
int scanf(const char *format, ...) __attribute__((format(scanf, 1, 2)));

// Mode "w" only; one named file open at a time.
FILE *fopen(const char *path, const char *mode);
int fclose(FILE *stream);
int fflush(FILE *stream);
int ferror(FILE *stream);

void perror(const char *prefix);

} // extern "C"
