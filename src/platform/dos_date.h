// The DOS packed date of a file stamp (bits 0-4 day, 5-8 month, 9-15 year
// - 1980), for the builds whose system keeps its file times otherwise.
#pragma once

#include <stdint.h>

// DOS dates run from 1 January 1980 to 31 December 2107.
constexpr int DOS_FIRST_YEAR = 1980;
constexpr int DOS_LAST_YEAR = 2107;

// A time outside the DOS range takes the nearest day the stamp can hold, so
// the comparison with any DOS date still comes out right.
inline uint16_t pack_dos_date(int year, int month, int day) {
    if (year < DOS_FIRST_YEAR) {
        year = DOS_FIRST_YEAR;
        month = 1;
        day = 1;
    } else if (year > DOS_LAST_YEAR) {
        year = DOS_LAST_YEAR;
        month = 12;
        day = 31;
    }
    return uint16_t((year - DOS_FIRST_YEAR) << 9 | month << 5 | day);
}
