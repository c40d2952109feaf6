// errno and the texts of strerror and perror.
#include "platform/dos/runtime/core.h"

namespace rt {

int16_t error_number;

// The one error the program can report on a "System error" line is the range
// error of a number on the command line, so that is the one text kept: the
// host C library's, so both builds print the same line.
const char *error_text(int number) {
    return number == ERROR_RANGE ? "Numerical result out of range" : "Unknown error";
}

} // namespace rt
