// Texts and memory blocks for KORVEL.COM. The compiler itself calls the
// mem* functions for block copies and clears.
#pragma once

#include <stddef.h>

extern "C" {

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

// The text for an error number (rt::error_text): the host's for the reasons
// KORVEL.COM can print, else "Unknown error".
char *strerror(int number);

} // extern "C"
