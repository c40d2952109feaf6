// The usage text, made from the same table that drives the parser, so the two
// cannot disagree.
#include <stdio.h>
#include <string.h>

#include "parseargs/letter_case.h"
#include "parseargs/parseargs.h"

int16_t usage_line_width = 72;

namespace {

// A keyword counts as its first WORK_SIZE - 1 characters: longer ones are
// cut, never written past the buffers.
constexpr int16_t WORK_SIZE = 512;
constexpr int16_t CONTINUATION_COLUMN = 7; // where a line begun with a tab counts from
// Keeps the running column from wrapping on an absurdly long program name.
constexpr size_t LONGEST_COUNTED_NAME = 0x7FFF - 7;

} // namespace

void print_usage(const ArgSpec *table) {
    const char *name = program_name ? program_name : "";
    fprintf(stderr, "Usage: %s", name);
    size_t name_length = strlen(name);
    if (name_length > LONGEST_COUNTED_NAME) name_length = LONGEST_COUNTED_NAME;
    int16_t column = int16_t(name_length + 7);

    for (const ArgSpec *row = table; row && row->name_char; ++row) {
        if (row->flags & SPEC_HIDDEN) continue;

        // shown: the capitals; value: the keyword lowered.
        char shown[WORK_SIZE];
        char value[WORK_SIZE];
        int16_t shown_length = 0;
        int16_t value_length = 0;
        for (const char *k = row->keyword; *k && value_length < WORK_SIZE - 1; ++k) {
            if (is_upper_letter(*k)) shown[shown_length++] = *k;
            value[value_length++] = to_lower_letter(*k);
        }
        shown[shown_length] = 0;
        value[value_length] = 0;
        // Without capitals the keyword is shown whole, and equals its value name.
        const char *shown_part = shown_length ? shown : value;
        if (!shown_length) shown_length = value_length;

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
            fputs(shown_part, stderr);
            if (!flag) fputc(' ', stderr);
        }
        if (positional || !flag) fprintf(stderr, "<%s>", value);
        if (optional) fputc(']', stderr);
        if (list) fputs("...", stderr);
    }
    fputc('\n', stderr);
}
