// strtol where long has 32 bits, in 32-bit arithmetic only.
#include "platform/dos/runtime/core.h"

namespace rt {

namespace {

// 0..35, or 255 for a byte that is a digit in no base. Inline at both uses:
// around a call the digit loop kept its values on the stack, which cost
// KORVEL.COM more than the second copy.
__attribute__((always_inline)) inline uint8_t digit_value(char c) {
    if (uint8_t(c - '0') < 10) return uint8_t(c - '0');
    uint8_t letter = uint8_t((c | 0x20) - 'a');
    return letter < 26 ? uint8_t(letter + 10) : 255;
}

} // namespace

int32_t strtol(const char *text, char **end, int base) {
    const char *stop = text; // where *end points: after the last digit used
    uint32_t value = 0;
    if (base == 1 || uint32_t(base) > 36) {
        error_number = ERROR_INVALID;
    } else {
        const char *s = text;
        while (*s == ' ' || uint8_t(*s - '\t') <= '\r' - '\t')
            ++s;
        const char sign = *s;
        if (sign == '-' || sign == '+') ++s;
        // "0x" without a hex digit after it is the number 0 followed by "x".
        if ((base | 16) == 16 && s[0] == '0' && (s[1] | 0x20) == 'x' && digit_value(s[2]) < 16) {
            s += 2;
            base = 16;
        }
        if (base == 0) base = *s == '0' ? 8 : 10;
        // The magnitude of INT32_MIN or INT32_MAX, exact in uint32_t. Past
        // it the value is the limit, which every further digit passes again.
        const uint32_t limit = 0x7FFFFFFFu + (sign == '-');
        for (uint8_t d; (d = digit_value(*s)) < base; stop = ++s) {
            // Past the limit when the product or the sum carries out of 32
            // bits or exceeds it: a multiplication's overflow flag, where a
            // division by the base measured the room left.
            if (__builtin_mul_overflow(value, uint32_t(base), &value) ||
                __builtin_add_overflow(value, d, &value) || value > limit) {
                error_number = ERROR_RANGE;
                value = limit;
            }
        }
        if (sign == '-') value = 0u - value;
    }
    if (end) *end = const_cast<char *>(stop);
    return int32_t(value);
}

} // namespace rt
