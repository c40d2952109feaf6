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

// The capitals of the keyword, or with capitals false the whole keyword
// lowered: written when write is true, counted always.
int16_t keyword_part(const char *keyword, bool capitals, bool write) {
    int16_t count = 0;
    for (int16_t i = 0; i < KEYWORD_LIMIT && keyword[i]; ++i) {
        char c = keyword[i];
        if (capitals && !is_upper_letter(c)) continue;
        if (write) fputc(capitals ? c : to_lower_letter(c), stderr);
        ++count;
    }
    return count;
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
        int16_t shown_length = keyword_part(keyword, true, false);
        int16_t value_length = keyword_part(keyword, false, false);
        const bool capitals = shown_length != 0;
        if (!capitals) shown_length = value_length;

        bool positional = row->name_char == ' ';
        bool flag = row->converter == convert_bool;
        bool optional = !(row->flags & SPEC_REQUIRED);
        bool list = row->flags & SPEC_LIST;

        // The piece as written, with its leading blank, is exactly this long.
        int16_t length = positional ? value_length + 2
                         : flag     ? shown_length
                                    : shown_length + value_length + 3;
        if (optional) length += 2;
        if (list) length += 3;
        length += 1;

        if (column + length > usage_line_width) {
            fputs(" +\n\t", stderr);
            column = CONTINUATION_COLUMN;
        } else {
            fputc(' ', stderr);
        }
        column += length;

        if (optional) fputc('[', stderr);
        if (!positional) {
            keyword_part(keyword, capitals, true);
            if (!flag) fputc(' ', stderr);
        }
        if (positional || !flag) {
            fputc('<', stderr);
            keyword_part(keyword, false, true);
            fputc('>', stderr);
        }
        if (optional) fputc(']', stderr);
        if (list) fputs("...", stderr);
    }
    fputc('\n', stderr);
}
