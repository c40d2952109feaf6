/*
 * Prints a final message, then leaves through platform_exit, which flushes open streams.
 */
#include <stdio.h>

#include "platform/platform.h"

void fatal_exit(const char *message, int16_t status) {
    fputs(message, stderr);
    platform_exit(status);
}
