// printf's formatting, byte for byte as the host C library writes the
// conversions it supports. The program prints only texts and characters,
// without flags or widths, so that is all this formatter knows.
#include "platform/dos/runtime/core.h"

namespace rt {

int vformat(Sink *sink, const char *format, va_list args) {
    int count = 0;
    for (; *format; ++format) {
        const char *text = format;
        size_t length = 1;
        char c;
        if (*format == '%') {
            switch (*++format) {
            case '%':
                text = format;
                break;
            case 'c':
                c = char(va_arg(args, int));
                text = &c;
                break;
            case 's':
                text = va_arg(args, char *);
                if (!text) text = "(null)";
                length = strlen(text);
                break;
            default:
                // Not supported: from here on the arguments cannot be matched
                // to the format, so the rest of it is written as it stands.
                length = strlen(--format);
                format += length - 1;
                break;
            }
        }
        for (; length != 0; --length, ++count)
            sink->put(sink, *text++);
    }
    return count;
}

} // namespace rt
