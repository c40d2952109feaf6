// scanf's directives as the program uses them ("%d/%d/%d"), with the host C
// library's results: what is stored and what is left unread.
#include "platform/dos/runtime/core.h"

namespace rt {

namespace {

bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c) {
    return uint32_t(c - '0') < 10;
}

} // namespace

int source_get(Source *source) {
    if (source->pushback == END_OF_FILE) return source->get(source);
    int c = source->pushback;
    source->pushback = END_OF_FILE;
    return c;
}

int source_unget(int c, Source *source) {
    if (c == END_OF_FILE || source->pushback != END_OF_FILE) return END_OF_FILE;
    return source->pushback = uint8_t(c);
}

// One byte is always read ahead: every directive of the program's format
// needs one, and the byte that ended the scan is given back at the end.
int vscan(Source *source, const char *format, va_list args) {
    int stored = 0;
    int c = source_get(source);
    for (; *format; ++format) {
        const uint8_t f = uint8_t(*format);
        // A literal byte first: in this order KORVEL.COM's loop is shortest.
        if (f != '%' && !is_space(f)) {
            if (c != f) break;
            c = source_get(source);
            continue;
        }
        // White space in the format and %d both skip white space first.
        while (is_space(c))
            c = source_get(source);
        if (f != '%') continue;
        ++format; // the 'd': no other conversion is known
        const bool negative = c == '-';
        if (negative || c == '+') c = source_get(source);
        if (!is_digit(c)) break;
        uint32_t value = 0;
        for (; is_digit(c); c = source_get(source))
            value = value * 10 + uint32_t(c - '0');
        *va_arg(args, int *) = int(negative ? 0u - value : value);
        ++stored;
    }
    source_unget(c, source);
    return stored;
}

} // namespace rt
