#include "parseargs/syserr.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "parseargs/parseargs.h"

bool diagnostics_silenced = false;

void report_diagnostic(const char *format, ...) {
    // Writing the message may itself set errno; the line reports the error
    // that was there before.
    int error = errno;
    errno = 0;
    if (diagnostics_silenced) return;
    if (program_name) fprintf(stderr, "%s: ", program_name);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputs("\n", stderr); // not fputc: KORVEL.COM then carries no fputc
    // perror's line, made by one fprintf: KORVEL.COM needs no perror then.
    if (error != 0) fprintf(stderr, "System error: %s\n", strerror(error));
    errno = 0;
}
