// The program's one rule for case changes (parser, names, environment keys):
// only A-Z and a-z change; digits, punctuation and the bytes 128-255 are
// never touched.
#pragma once

inline bool is_upper_letter(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool is_lower_letter(char c) {
    return c >= 'a' && c <= 'z';
}
inline char to_lower_letter(char c) {
    return is_upper_letter(c) ? char(c + ('a' - 'A')) : c;
}
inline char to_upper_letter(char c) {
    return is_lower_letter(c) ? char(c - ('a' - 'A')) : c;
}
