// Table-driven command-line parser: keywords shortened to their capitals,
// positional rows, typed converters, and a usage text made from the table.
#pragma once

#include <stdint.h>

struct ArgSpec;

// Writes the row's variable; when it rejects the text it has already said why.
typedef bool (*ArgConverter)(ArgSpec *row, char *text);

struct ArgSpec {
    char name_char;         // option letter; ' ' positional; 0 ends a table
    uint8_t flags;          // SPEC_* bits
    ArgConverter converter; // also marks flag rows and the end-of-keywords row
    void *value_slot;       // the variable the converter writes
    const char *keyword;    // required part in capitals, e.g. "VARiable"
};

enum : uint8_t {
    SPEC_REQUIRED = 0x01,
    SPEC_HIDDEN = 0x02,
    SPEC_GIVEN = 0x08,
    SPEC_LIST = 0x10,
};

// A node of a list row's chain; the row's variable is an ArgListNode *.
struct ArgListNode {
    ArgListNode *next;
    char *value;
};

// Element 0 of the argument vector, set by parse_arguments.
extern const char *program_name;

// Line width the usage text keeps to.
extern int16_t usage_line_width;

// Returns only when every argument was accepted and every required row given;
// otherwise prints the diagnostics and the usage text and ends with status 20.
void parse_arguments(char **argv, ArgSpec *table);

// As parse_arguments, but silent: it reports nothing and returns false where
// parse_arguments would report and end the process; true when the table's
// variables hold the command line's values. So a program can act on what the
// command line says (no banner, say) before any message, and then call
// parse_arguments only when this failed, to have it reported.
bool try_parse_arguments(char **argv, ArgSpec *table);

bool convert_string(ArgSpec *row, char *text); // value_slot: char **
bool convert_int(ArgSpec *row, char *text);    // value_slot: int16_t *
bool convert_bool(ArgSpec *row, char *text);   // value_slot: uint8_t *
bool convert_list(ArgSpec *row, char *text);   // value_slot: ArgListNode **
bool end_of_keywords(ArgSpec *row, char *text);

// 0 when the argument names the keyword.
int16_t match_keyword(const char *argument, const char *keyword);
int16_t compare_ignoring_case(const char *a, const char *b);
void reverse_lists(ArgSpec *table);

void print_usage(const ArgSpec *table);
