// Day numbers, weekdays and date texts of the proleptic Gregorian calendar
// (astronomical years: year 0 is the leap year before year 1).
#pragma once

#include <stdint.h>

// Days counted from 1 January of year 0 (day 1). Differences are day counts.
typedef int32_t DayNumber;

// The range in which every operation is exact and every text keeps its width.
constexpr DayNumber DAY_NUMBER_FIRST = 1;      // 1 January 0000
constexpr DayNumber DAY_NUMBER_LAST = 3652425; // 31 December 9999

struct CalendarDate {
    int16_t month; // 1..12
    int16_t day;   // 1..31
    int16_t year;  // full year, 0..9999 in the supported range
};

// Forms of day_to_date; any other value behaves as DATE_FORM_RECORD.
enum : int16_t {
    DATE_FORM_RECORD = 0,    // fills a CalendarDate
    DATE_FORM_MMDDYY = 1,    // 7 bytes
    DATE_FORM_MMDDYYYY = 2,  // 9 bytes
    DATE_FORM_MM_DD_YY = 3,  // 9 bytes, slashes
    DATE_FORM_MM_DD_YYYY = 4 // 11 bytes, slashes
};

// Buffer a long date text needs (the longest text has 28 characters).
constexpr int LONG_DATE_TEXT_SIZE = 29;

// "Sunday" .. "Saturday" for 0..6, and "January" .. "December" for 1..12.
const char *weekday_name(int16_t weekday);
const char *month_name(int16_t month);

// The day of the supported range nearest to n: n itself inside it.
DayNumber clamp_to_range(DayNumber n);

DayNumber day_number(uint16_t month, uint16_t day, uint16_t year);
int16_t day_of_week(DayNumber n);
void *day_to_date(DayNumber n, void *out, int16_t form);
int16_t long_date_text(DayNumber n, char *out);

// Both take n clamped to the supported range, as the texts do.
// The day of n's year, 1..366.
int16_t day_of_year(DayNumber n);

struct IsoWeek {
    int16_t year; // the year the week belongs to
    int16_t week; // 1..53
};

// The ISO 8601 week of n: weeks begin on Monday; week 1 holds the year's first Thursday.
IsoWeek iso_week(DayNumber n);
