// scanf's directives as the program uses them ("%d/%d/%d"), with the host C
// library's results: what is stored, the count, and what is left unread.
#include "platform/dos/runtime/core.h"

namespace rt {

namespace {

bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c) {
    return uint32_t(c - '0') < 10;
}

constexpr int NOT_READ = -2;

// The input as the scan sees it: c is the next byte, read but not used yet,
// so that each byte is taken from the source only when a directive needs it.
struct Input {
    Source *source;
    int16_t c; // a byte, END_OF_FILE or NOT_READ
};

int peek(Input *in) {
    if (in->c == NOT_READ) in->c = int16_t(source_get(in->source));
    return in->c;
}

void skip_space(Input *in) {
    while (is_space(peek(in)))
        in->c = NOT_READ;
}

} // namespace

int source_get(Source *source) {
    int c = source->pushback;
    if (c == END_OF_FILE) return source->get(source);
    source->pushback = END_OF_FILE;
    return c;
}

int source_unget(int c, Source *source) {
    if (c == END_OF_FILE || source->pushback != END_OF_FILE) return END_OF_FILE;
    return source->pushback = uint8_t(c);
}

int vscan(Source *source, const char *format, va_list args) {
    Input in{source, NOT_READ};
    int stored = 0;
    bool sign = false; // the failing %d had read a sign
    for (; *format; ++format) {
        const uint8_t f = uint8_t(*format);
        // White space in the format, %d and %% all skip white space first.
        if (is_space(f) || f == '%') skip_space(&in);
        if (is_space(f)) continue;
        if (f == '%' && *++format != '%') {
            if (*format != 'd') break;
            int c = peek(&in);
            const bool negative = c == '-';
            sign = negative || c == '+';
            if (sign) {
                in.c = NOT_READ;
                c = peek(&in);
            }
            if (!is_digit(c)) break;
            uint32_t value = 0;
            for (; is_digit(c = peek(&in)); in.c = NOT_READ)
                value = value * 10 + uint32_t(c - '0');
            *va_arg(args, int *) = int(negative ? 0u - value : value);
            ++stored;
            sign = false;
            continue;
        }
        if (peek(&in) != f) break;
        in.c = NOT_READ;
    }
    // The input ending before the first number is the end of file, unless
    // a sign alone was read: that is a mismatch.
    int result = *format && in.c == END_OF_FILE && !sign && stored == 0 ? END_OF_FILE : stored;
    if (in.c != NOT_READ) source_unget(in.c, source);
    return result;
}

} // namespace rt
