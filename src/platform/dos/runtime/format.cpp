// printf's formatting, byte for byte as the host C library writes the
// conversions it supports. The program prints only texts and characters,
// without flags or widths, so that is all this formatter knows.
#include "platform/dos/runtime/core.h"

namespace rt {

int vformat(Sink *sink, const char *format, va_list args) {
    int count = 0;
    for (; *format; ++format) {
        char c = *format;
        if (c == '%') {
            c = *++format;
            if (c == '\0') break; // a lone '%' at the end
            if (c == 's') {
                const char *text = va_arg(args, char *);
                if (!text) text = "(null)";
                for (; *text; ++count)
                    sink->put(sink, *text++);
                continue;
            }
            // "%%" is the '%' itself; any other conversion is its letter.
            if (c == 'c') c = char(va_arg(args, int));
        }
        sink->put(sink, c);
        ++count;
    }
    return count;
}

} // namespace rt
