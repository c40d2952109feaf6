// The heap, the number conversion and the process end of KORVEL.COM.
#pragma once

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

extern "C" {

void *malloc(size_t size);
void free(void *block);

long strtol(const char *text, char **end, int base);

// Flushes and closes the streams, then ends the process (DOS function 4Ch).
[[noreturn]] void exit(int status);
// Ends the process with status 3 and writes nothing.
[[noreturn]] void abort(void);

} // extern "C"
