// The usage text, made from the same table that drives the parser, so the two
// cannot disagree.
#include <stdio.h>
#include <string.h>

#include "parseargs/parseargs.h"
#include "platform/letter_case.h"

int16_t usage_line_width = 72;

namespace {

// A keyword counts as its first KEYWORD_LIMIT characters: longer ones are cut.
constexpr int16_t KEYWORD_LIMIT = 511;
constexpr int16_t CONTINUATION_COLUMN = 7; // where a line begun with a tab counts from
// Keeps the running column from wrapping on an absurdly long program name.
constexpr size_t LONGEST_COUNTED_NAME = 0x7FFF - 7;

// One row's piece, made whole before it is written: room for the line break
// " +\n\t" before it, then "[", the shown part, " <", the value name, ">]..."
// and the NUL.
constexpr int16_t BREAK_LENGTH = 4;
char piece[BREAK_LENGTH + 1 + KEYWORD_LIMIT + 2 + KEYWORD_LIMIT + 5 + 1];

// The capitals of the keyword, or with capitals false the whole keyword
// lowered, from p on; returns the end.
char *put_keyword(char *p, const char *keyword, bool capitals) {
    for (int16_t i = 0; i < KEYWORD_LIMIT && keyword[i]; ++i) {
        char c = keyword[i];
        if (capitals && !is_upper_letter(c)) continue;
        *p++ = capitals ? c : to_lower_letter(c);
    }
    return p;
}

} // namespace

void print_usage(const ArgSpec *table) {
    const char *name = program_name ? program_name : "";
    fprintf(stderr, "Usage: %s", name);
    size_t name_length = strlen(name);
    if (name_length > LONGEST_COUNTED_NAME) name_length = LONGEST_COUNTED_NAME;
    int16_t column = int16_t(name_length + 7);

    for (const ArgSpec *row = table; row && row->name_char; ++row) {
        if (row->flags & SPEC_HIDDEN) continue;

        // Shown are the capitals; the value name is the keyword lowered.
        // Without capitals the keyword is shown whole, as its value name.
        const char *keyword = row->keyword;
        bool positional = row->name_char == ' ';
        bool flag = row->converter == convert_bool;
        bool optional = !(row->flags & SPEC_REQUIRED);

        char *const start = piece + BREAK_LENGTH;
        char *p = start;
        if (optional) *p++ = '[';
        if (!positional) {
            char *end = put_keyword(p, keyword, true);
            if (end == p) end = put_keyword(p, keyword, false);
            p = end;
            if (!flag) *p++ = ' ';
        }
        if (positional || !flag) {
            *p++ = '<';
            p = put_keyword(p, keyword, false);
            *p++ = '>';
        }
        if (optional) *p++ = ']';
        if (row->flags & SPEC_LIST) {
            // "..." a byte at a time, as the line break below: stores, where
            // strcpy is a call in KORVEL.COM.
            p[0] = '.';
            p[1] = '.';
            p[2] = '.';
            p += 3;
        }
        *p = 0;

        // The piece with its leading blank, or after a line break.
        int16_t length = int16_t(p - start + 1);
        char *text = start - 1;
        *text = ' ';
        if (column + length > usage_line_width) {
            // The break " +\n\t" a byte at a time: the compiler makes the
            // four one store, where memcpy is a call in KORVEL.COM.
            static_assert(BREAK_LENGTH == 4);
            piece[0] = ' ';
            piece[1] = '+';
            piece[2] = '\n';
            piece[3] = '\t';
            text = piece;
            column = CONTINUATION_COLUMN;
        }
        column += length;
        fputs(text, stderr);
    }
    fputs("\n", stderr); // not fputc: KORVEL.COM then carries no fputc
}
