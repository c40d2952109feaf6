// errno and the texts of strerror and perror.
#include "platform/dos/runtime/core.h"

namespace rt {

int error_number;

namespace {

// Each entry: the number as one byte, then its text; the host C library's
// texts, so both builds print the same "System error" line. (The numbers are
// octal escapes: a hex escape would take the letters after it along.)
constexpr char ERROR_TEXTS[] = "\000Success\0"
                               "\002No such file or directory\0"
                               "\005Input/output error\0"
                               "\011Bad file descriptor\0"
                               "\014Cannot allocate memory\0"
                               "\015Permission denied\0"
                               "\026Invalid argument\0"
                               "\030Too many open files\0"
                               "\042Numerical result out of range";
constexpr uint8_t ERROR_TEXT_COUNT = 9;

constexpr char UNKNOWN[] = "Unknown error ";

// UNKNOWN and "-2147483648" with the terminator.
char unknown_text[sizeof UNKNOWN + 11];

} // namespace

const char *error_text(int number) {
    const char *entry = ERROR_TEXTS;
    for (uint8_t i = 0; i < ERROR_TEXT_COUNT; ++i) {
        if (number == uint8_t(entry[0])) return entry + 1;
        entry += strlen(entry + 1) + 2;
    }
    char *at = unknown_text + sizeof unknown_text - 1; // the terminator, from the zeroed storage
    uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
    do
        *--at = char('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    if (number < 0) *--at = '-';
    at -= sizeof UNKNOWN - 1;
    memcpy(at, UNKNOWN, sizeof UNKNOWN - 1);
    return at;
}

} // namespace rt
