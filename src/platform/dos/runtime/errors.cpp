// errno, the texts of strerror and perror, and the error number of each
// refusal of DOS.
#include "platform/dos/runtime/core.h"
#include "platform/dos/runtime/dos_io.h"

namespace rt {

int16_t error_number;

namespace {

// Each text after its error number, one byte: the host C library's words,
// so both builds print the same line, and KORVEL's own for a device. None
// for ERANGE: convert_int, strtol's one caller, clears the range error
// before any line can name it. Last, after a 0 in a number's place, the
// text of every other number, where the search stops as at a match: the
// table's end needs no test of its own.
const char ERROR_TEXTS[] = "\x02"
                           "No such file or directory\0"
                           "\x05"
                           "Input/output error\0"
                           "\x0D"
                           "Permission denied\0"
                           "\x18"
                           "Too many open files\0"
                           "\x1C"
                           "No space left on device\0"
                           "\x3A"
                           "Is a device, not a file\0"
                           "\0"
                           "Unknown error";
static_assert(ERROR_NO_ENTRY == 0x02 && ERROR_IO == 0x05 && ERROR_ACCESS == 0x0D &&
              ERROR_TOO_MANY_OPEN == 0x18 && ERROR_NO_SPACE == 0x1C && ERROR_DEVICE == 0x3A);

} // namespace

const char *error_text(int number) {
    const char *text = ERROR_TEXTS;
    while (*text && uint8_t(*text) != number)
        while (*text++) {
        }
    return text + 1;
}

int error_of_dos(int16_t refusal) {
    // Last, after a 0 in a code's place, the number of every other code,
    // where the search stops as at a match.
    struct Pair {
        uint8_t code; // DOS's codes are bytes
        uint8_t number;
    };
    static constexpr Pair PAIRS[] = {
        {dos::FILE_NOT_FOUND, ERROR_NO_ENTRY},
        {dos::PATH_NOT_FOUND, ERROR_NO_ENTRY},
        {dos::TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN},
        {dos::ACCESS_DENIED, ERROR_ACCESS},
        {dos::CRITICAL_ERROR, ERROR_IO},
        {0, ERROR_OTHER},
    };
    const Pair *pair = PAIRS;
    while (pair->code != 0 && pair->code != uint8_t(-refusal))
        ++pair;
    return pair->number;
}

} // namespace rt
