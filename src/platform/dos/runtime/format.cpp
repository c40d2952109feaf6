// printf's formatting, byte for byte as the host C library writes the
// conversions it supports. The program itself prints texts and characters;
// numbers, widths and flags are the part of printf that costs little more.
#include "platform/dos/runtime/core.h"

namespace rt {

namespace {

constexpr uint8_t FLAG_LEFT = 0x01;
constexpr uint8_t FLAG_ZERO = 0x02;

// Widths of up to four digits are exact; a longer one keeps its first four,
// so the padding stays bounded.
constexpr int32_t WIDTH_EXACT = 1000;

struct Output {
    Sink *sink;
    int count;
};

void put(Output *out, const char *s, int32_t n) {
    for (; n > 0; --n) {
        out->sink->put(out->sink, *s++);
        ++out->count;
    }
}

void repeat(Output *out, char c, int32_t n) {
    for (; n > 0; --n)
        put(out, &c, 1);
}

bool is_digit(char c) {
    return uint8_t(c - '0') < 10;
}

} // namespace

int vformat(Sink *sink, const char *format, va_list args) {
    Output out{sink, 0};
    for (; *format; ++format) {
        if (*format != '%' || *++format == '%') {
            put(&out, format, 1);
            continue;
        }
        const char *spec = format - 1;
        uint8_t flags = 0;
        for (;; ++format) {
            if (*format == '-')
                flags |= FLAG_LEFT;
            else if (*format == '0')
                flags |= FLAG_ZERO;
            else
                break;
        }
        int32_t width = 0;
        for (; is_digit(*format); ++format) {
            if (width < WIDTH_EXACT) width = width * 10 + (*format - '0');
        }
        // long is int on DOS; the host's wider long is read as such.
        const bool is_long = *format == 'l';
        if (is_long) ++format;
        const bool wide = sizeof(long) > sizeof(int) && is_long;

        const char conversion = *format;
        char digits[11]; // "-2147483648", or the byte of %c
        const char *end = digits + sizeof digits;
        char *body = digits + sizeof digits;
        bool negative = false;
        uint32_t value;
        uint32_t base = 10;
        switch (conversion) {
        case 'c':
            *--body = char(va_arg(args, int));
            flags &= FLAG_LEFT;
            break;
        case 's':
            body = va_arg(args, char *);
            if (!body) body = const_cast<char *>("(null)");
            end = body + strlen(body);
            flags &= FLAG_LEFT;
            break;
        case 'd':
        case 'i': {
            int32_t number = wide ? int32_t(va_arg(args, long)) : va_arg(args, int);
            negative = number < 0;
            value = negative ? 0u - uint32_t(number) : uint32_t(number);
            goto convert;
        }
        case 'x':
        case 'X':
            base = 16;
            [[fallthrough]];
        case 'u':
            value = wide ? uint32_t(va_arg(args, unsigned long)) : va_arg(args, unsigned);
        convert:
            do {
                uint8_t d = uint8_t(value % base);
                *--body = char(d < 10 ? '0' + d : (conversion == 'X' ? 'A' : 'a') + d - 10);
            } while ((value /= base) != 0);
            if (negative) *--body = '-';
            break;
        default:
            // Not supported (%% alone is): from here on the arguments cannot
            // be matched to the format, so the rest of it is written as it stands.
            put(&out, spec, strlen(spec));
            return out.count;
        }
        int32_t fill = width - (end - body);
        if (!(flags & FLAG_LEFT)) {
            // Only numbers get "0" (texts dropped it above): after the sign.
            if (flags && negative) put(&out, body++, 1);
            repeat(&out, flags ? '0' : ' ', fill);
        }
        put(&out, body, end - body);
        if (flags & FLAG_LEFT) repeat(&out, ' ', fill);
    }
    return out.count;
}

} // namespace rt
