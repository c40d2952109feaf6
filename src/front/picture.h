// The FMT picture: the digits of a value laid out as the user writes them
// ("YYYY-MM-DD", "GGGG-WW"), apart from the run's own value rule.
#pragma once

#include <stdint.h>

#include "calendar/calendar.h"

struct ArgSpec;

// Longest picture (its value is as long: every token is as wide as its digits).
constexpr int16_t PICTURE_MAX = 32;

// The FMT converter (an ArgConverter of src/parseargs): accepts a picture and
// stores the text's reference in the row's char * variable, as convert_string
// does; else reports, through report_diagnostic, "invalid picture '%s' for %s"
// with the text and the row's keyword, and refuses.
bool convert_picture(ArgSpec *row, char *text);

// The value of a picture for day n into out (PICTURE_MAX + 1 bytes, which a
// picture of up to PICTURE_MAX bytes never passes), NUL-ended; returns where
// the walk stopped, which is the picture's NUL exactly when it is accepted.
const char *picture_text(const char *picture, DayNumber n, char *out);
