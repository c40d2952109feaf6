// printf's formatting, byte for byte as the host C library writes the
// conversions it supports. The program prints only texts and characters,
// without flags or widths, so that is all this formatter knows.
#include "platform/dos/runtime/core.h"

namespace rt {

int vformat(Sink *sink, const char *format, va_list args) {
    int count = 0;
    // The text of a %s while it is being written, else null: its bytes go
    // out through the same call as the format's own.
    const char *text = nullptr;
    for (;;) {
        char c;
        if (text) {
            c = *text++;
            if (c == '\0') {
                text = nullptr;
                continue;
            }
        } else {
            c = *format++;
            if (c == '\0') break;
            if (c == '%') {
                c = *format++;
                if (c == '\0') break; // a lone '%' at the end
                if (c == 's') {
                    text = va_arg(args, char *);
                    if (!text) text = "(null)";
                    continue;
                }
                // "%%" is the '%' itself; any other conversion is its letter.
                if (c == 'c') c = char(va_arg(args, int));
            }
        }
        sink->put(sink, c);
        ++count;
    }
    return count;
}

} // namespace rt
