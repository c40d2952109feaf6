// The run from the command line to the exit status.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "calendar/calendar.h"

struct ArgSpec;

// Where ENVtype stores the variables.
enum : int16_t {
    ENV_PARENT = 1, // the environment of the interpreter that started the program
    ENV_ROOT = 2,   // the environment of the first, root interpreter
    ENV_BATCH = 3,  // set lines in NAME.bat
};

// Longest VARiable text accepted: NAME with "F" or "2", and NAME with ".bat",
// stay short enough for every buffer and for the root writer's key.
constexpr int16_t VARIABLE_NAME_MAX = 64;

// The program's command line: one row per option, ended by a row of zeros.
// Declared for the tests, so that the usage text they expect is made from
// the rows themselves.
extern ArgSpec option_table[];

// The whole run over the argument vector (element 0 the program's name, a
// null element at the end), once in a process. Returns the status of a
// successful run (0); every failure ends the process itself.
int korvel_main(char **argv);

// Back to the state a process starts in: the options' defaults, no batch file
// open. For the unit tests, which run many times in one process and end runs
// early; a program has no need of it, and KORVEL.COM saves its code.
void reset_run();

// The VARiable converter: the text becomes a file name and a batch command,
// so it is refused when empty, longer than VARIABLE_NAME_MAX, beginning with
// "-", holding a path, drive, redirection, pipe, quote, escape, variable,
// wildcard, command separator, group, "=", blank or control character, or a
// character the shell's code page cannot hold (platform_shell_can_read).
bool convert_variable_name(ArgSpec *row, char *text);

// Where the run's messages and the dialogue go: standard output, or under
// PRINT standard error, as standard output then holds the values alone.
FILE *message_stream();

// The confirmation dialogue: returns the date the user accepted, or ends the
// process with status 5. The name is upper-cased in place to be shown.
DayNumber confirm_date(DayNumber date, char *name);
DayNumber enter_date(char *name);

// a-z become A-Z in place; every other byte stays.
void upper_case_name(char *text);
