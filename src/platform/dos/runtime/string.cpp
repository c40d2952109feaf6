// Byte loops, small rather than fast: the program's texts are short.
#include "platform/dos/runtime/core.h"

namespace rt {

size_t strlen(const char *s) {
    const char *end = s;
    while (*end)
        ++end;
    return size_t(end - s);
}

// Bytes compare as unsigned char, as in every C library: as bytes, and
// subtracted only for the answer, which in KORVEL.COM is shorter than a
// 32-bit difference tested at every byte.
int strncmp(const char *a, const char *b, size_t n) {
    for (; n != 0; --n) {
        uint8_t x = uint8_t(*a++);
        uint8_t y = uint8_t(*b++);
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

int strcmp(const char *a, const char *b) {
    return strncmp(a, b, size_t(-1));
}

char *strcpy(char *to, const char *from) {
    for (char *d = to; (*d++ = *from++) != '\0';) {
    }
    return to;
}

char *strcat(char *to, const char *from) {
    strcpy(to + strlen(to), from);
    return to;
}

// The terminator counts as part of the text: strchr(s, 0) finds it.
char *strchr(const char *s, int c) {
    for (;; ++s) {
        if (*s == char(c)) return const_cast<char *>(s);
        if (*s == '\0') return nullptr;
    }
}

void *memcpy(void *to, const void *from, size_t n) {
    return memmove(to, from, n);
}

void *memmove(void *to, const void *from, size_t n) {
    char *d = static_cast<char *>(to);
    const char *s = static_cast<const char *>(from);
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        while (n--)
            d[n] = s[n];
    }
    return to;
}

void *memset(void *to, int c, size_t n) {
    char *d = static_cast<char *>(to);
    while (n--)
        *d++ = char(c);
    return to;
}

int memcmp(const void *a, const void *b, size_t n) {
    const uint8_t *x = static_cast<const uint8_t *>(a);
    const uint8_t *y = static_cast<const uint8_t *>(b);
    for (; n != 0; --n, ++x, ++y) {
        if (*x != *y) return *x - *y;
    }
    return 0;
}

} // namespace rt
