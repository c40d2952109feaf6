// The run from the command line to the exit status.
#pragma once

#include "calendar/calendar.h"

// The whole run over the argument vector (element 0 the program's name, a
// null element at the end). Returns the status of a successful run (0);
// every failure ends the process itself.
int korvel_main(char **argv);

// The confirmation dialogue: returns the date the user accepted, or ends the
// process with status 5. The name is upper-cased in place to be shown.
DayNumber confirm_date(DayNumber date, char *name);
DayNumber enter_date(char *name);
