// The command-line parser. One table drives it: each argument is a keyword
// (its capitals, or the whole word, in any case) or else a positional value,
// and every error is reported where it is met so that one run shows them all.
#include "parseargs/parseargs.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "parseargs/syserr.h"
#include "platform/exit_status.h"
#include "platform/letter_case.h"
#include "platform/platform.h"

const char *program_name = nullptr;

namespace {

// Searched after the program's table. Its ending row doubles as the empty
// table that stands in for a null one. Writable only because converters take
// a writable row; end_of_keywords never accepts, so nothing writes it.
constinit ArgSpec default_arg_table[] = {
    {'-', 0, end_of_keywords, nullptr, "ARGS"},
    {0, 0, nullptr, nullptr, nullptr},
};
ArgSpec *const empty_table = &default_arg_table[1];

struct BoolWord {
    char word[6]; // in the row itself: no pointer and no separate text
    uint8_t minimum_length;
    uint8_t value;
};

constexpr BoolWord bool_words[] = {
    {"yes", 1, 1}, {"no", 1, 0}, {"true", 1, 1}, {"false", 1, 0}, {"on", 2, 1}, {"off", 3, 0},
};

// Whether the key part of the argument (up to its first "=") is the keyword
// ignoring case, or with `required` its required part: the keyword with its
// lower-case letters skipped.
bool names_keyword(const char *argument, const char *keyword, bool required) {
    for (;;) {
        if (required)
            while (is_lower_letter(*keyword))
                ++keyword;
        char c = *argument++;
        if (c == '=') c = 0;
        if (to_lower_letter(c) != to_lower_letter(*keyword++)) return false;
        if (c == 0) return true;
    }
}

ArgSpec *find_keyword_row(ArgSpec *table, const char *argument) {
    for (ArgSpec *row = table; row->name_char; ++row)
        if (match_keyword(argument, row->keyword) == 0) return row;
    return nullptr;
}

ArgSpec *free_positional_row(ArgSpec *table) {
    for (ArgSpec *row = table; row->name_char; ++row)
        if (row->name_char == ' ' && (row->flags & (SPEC_LIST | SPEC_GIVEN)) != SPEC_GIVEN)
            return row;
    return nullptr;
}

// True when the row's converter accepted the text; the row is then given.
bool give(ArgSpec *row, char *text) {
    if (!row->converter(row, text)) return false;
    row->flags |= SPEC_GIVEN;
    return true;
}

// What a converter says of a text it refuses: the kind, the text, the keyword.
constexpr char REFUSED_VALUE[] = "invalid %s argument '%s' for %s";

// The diagnostic of a converter that refuses its text; always false.
bool refuse_value(const ArgSpec *row, const char *text, const char *kind) {
    report_diagnostic(REFUSED_VALUE, kind, text, row->keyword);
    return false;
}

} // namespace

// Compares a with b ignoring case. Bytes are taken as unsigned, so the sign
// of the result is the same on every build.
int16_t compare_ignoring_case(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char ca = *a;
        unsigned char cb = *b;
        if (ca == 0 || cb == 0) return int16_t(ca - cb);
        ca = to_lower_letter(ca);
        cb = to_lower_letter(cb);
        if (ca != cb) return int16_t(ca - cb);
    }
}

// The required part of a keyword is the keyword without its lower-case
// letters. A keyword with no capitals would have an empty required part that
// an empty argument (or "=x") names; such a keyword is named only whole, as
// the usage text shows it whole. An empty key part names no required part
// but an empty one, and an empty one nothing else, so an argument without a
// key goes to the whole keyword alone: no walk over the keyword for capitals.
int16_t match_keyword(const char *argument, const char *keyword) {
    bool key = argument[0] != '\0' && argument[0] != '=';
    bool names =
        (key && names_keyword(argument, keyword, true)) || names_keyword(argument, keyword, false);
    return names ? 0 : 1;
}

bool convert_string(ArgSpec *row, char *text) {
    *static_cast<char **>(row->value_slot) = text;
    return true;
}

// The variables are 16 bits wide: a number outside them is refused, not cut
// to its low bits, which would make a typing slip a date decades away. The
// message says the range, so strtol's range error (which a 32-bit long
// raises sooner than a 64-bit one) is not kept for a system error line.
bool convert_int(ArgSpec *row, char *text) {
    char *end;
    long value = strtol(text, &end, 0);
    errno = 0;
    bool number = *end == 0;
    if (number && int16_t(value) == value) { // inside INT16_MIN..INT16_MAX
        *static_cast<int16_t *>(row->value_slot) = int16_t(value);
        return true;
    }
    // The range's refusal names the kind, the text and the keyword in the
    // order of the other, so one call makes either.
    report_diagnostic(number ? "%s argument '%s' for %s outside -32768..32767" : REFUSED_VALUE,
                      "integer", text, row->keyword);
    return false;
}

bool convert_bool(ArgSpec *row, char *text) {
    size_t length = 0;
    for (; text[length]; ++length)
        text[length] = to_lower_letter(text[length]);
    for (const BoolWord &w : bool_words) {
        if (w.minimum_length <= length && strncmp(w.word, text, length) == 0) {
            *static_cast<uint8_t *>(row->value_slot) = w.value;
            return true;
        }
    }
    return refuse_value(row, text, "Boolean");
}

// Newest first while the scan runs; reverse_lists restores command-line order.
bool convert_list(ArgSpec *row, char *text) {
    ArgListNode *node = static_cast<ArgListNode *>(malloc(sizeof(ArgListNode)));
    if (!node) {
        report_diagnostic("out of memory");
        return false;
    }
    ArgListNode **head = static_cast<ArgListNode **>(row->value_slot);
    node->next = *head;
    node->value = text;
    *head = node;
    return true;
}

bool end_of_keywords(ArgSpec *, char *) {
    return false;
}

void reverse_lists(ArgSpec *table) {
    for (ArgSpec *row = table; row && row->name_char; ++row) {
        if (!(row->flags & SPEC_LIST)) continue;
        ArgListNode **head = static_cast<ArgListNode **>(row->value_slot);
        ArgListNode *reversed = nullptr;
        for (ArgListNode *node = *head; node;) {
            ArgListNode *next = node->next;
            node->next = reversed;
            reversed = node;
            node = next;
        }
        *head = reversed;
    }
}

namespace {

// The scan and the checks of a parse; false when one failed.
bool read_arguments(char **argv, ArgSpec *table) {
    program_name = argv[0];
    // A process may be started with no element 0 at all; then there is
    // nothing after it either.
    char **argument = argv[0] ? argv + 1 : argv;
    if (!table) table = empty_table;
    for (ArgSpec *row = table; row->name_char; ++row)
        row->flags &= uint8_t(~SPEC_GIVEN);

    ArgSpec *pending = nullptr;
    ArgSpec *list_row = nullptr;
    bool keywords = true;
    bool failed = false;

    for (; *argument; ++argument) {
        char *text = *argument;
        // The row that the text, or a keyword's part after "=", is given to.
        ArgSpec *target = pending;
        pending = nullptr;
        ArgSpec *row = nullptr;
        if (!target && keywords) {
            row = find_keyword_row(table, text);
            if (!row) row = find_keyword_row(default_arg_table, text);
        }
        if (row) {
            list_row = nullptr;
            char *equals = strchr(text, '=');
            if (!equals) {
                if (row->converter == convert_bool) {
                    *static_cast<uint8_t *>(row->value_slot) = 1;
                    row->flags |= SPEC_GIVEN;
                } else if (row->converter == end_of_keywords) {
                    keywords = false;
                } else if (row->flags & SPEC_LIST) {
                    list_row = row;
                } else {
                    pending = row;
                }
                continue;
            }
            target = row;
            text = equals + 1;
        } else if (!target && list_row) {
            // Given whether or not the converter takes the value.
            list_row->flags |= SPEC_GIVEN;
            target = list_row;
        } else if (!target) {
            target = free_positional_row(table);
            if (!target) {
                report_diagnostic("too many arguments");
                failed = true;
                continue;
            }
        }
        failed |= !give(target, text);
    }

    if (pending) {
        report_diagnostic("missing argument for %s", pending->keyword);
        failed = true;
    }
    for (ArgSpec *row = table; row->name_char; ++row) {
        if ((row->flags & (SPEC_REQUIRED | SPEC_GIVEN)) != SPEC_REQUIRED) continue;
        if (row->name_char == ' ')
            report_diagnostic("%s required", row->keyword);
        else
            report_diagnostic("%s required for -%c flag", row->keyword, row->name_char);
        failed = true;
    }
    if (!failed) reverse_lists(table);
    return !failed;
}

} // namespace

bool try_parse_arguments(char **argv, ArgSpec *table) {
    diagnostics_silenced = true;
    bool parsed = read_arguments(argv, table);
    diagnostics_silenced = false;
    return parsed;
}

void parse_arguments(char **argv, ArgSpec *table) {
    if (read_arguments(argv, table)) return;
    print_usage(table ? table : empty_table);
    platform_exit(STATUS_ARGUMENT_ERROR);
}
