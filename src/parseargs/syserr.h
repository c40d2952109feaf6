// Diagnostics that carry the program name, with the system error line.
#pragma once

// "name: message\n" on standard error, then "System error: ..." when errno
// was set; leaves errno at 0.
void report_diagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));

// While true, report_diagnostic writes nothing (and still leaves errno at 0):
// the silent parse of try_parse_arguments.
extern bool diagnostics_silenced;
