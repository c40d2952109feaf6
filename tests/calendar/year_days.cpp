// Every day of the supported range, one line each from DAY_NUMBER_FIRST on:
// "week-year week day-of-year". days_test.py holds the lines against Python's
// own calendar.
#include <stdio.h>

#include "calendar/calendar.h"

int main() {
    for (DayNumber n = DAY_NUMBER_FIRST; n <= DAY_NUMBER_LAST; ++n) {
        IsoWeek week = iso_week(n);
        printf("%d %d %d\n", week.year, week.week, day_of_year(n));
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
