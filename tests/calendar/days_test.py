#!/usr/bin/env python3
"""The day of the year and the ISO 8601 week of every day of the calendar's
range, as year_days prints them, against Python's datetime: isocalendar() for
week and week-year, timetuple().tm_yday for the day of the year.

    days_test.py YEAR_DAYS

Line k (from 1) is day number k, 1 January of year 0 being day 1. Python has no
year 0, so year 0 is taken as year 400 less 400: 400 years are 146097 days,
exactly 20871 weeks, so the weekdays, the leap days and the weeks repeat.
"""

import datetime
import subprocess
import sys

DAYS_PER_400_YEARS = 146097
# Day number n is datetime's ordinal n - 366 (1 January of year 1 is 1).
YEAR_0_DAYS = 366
LAST_DAY = datetime.date(9999, 12, 31).toordinal() + YEAR_0_DAYS


def date_of(n):
    """The datetime date of day number n, and the years to take off its years."""
    if n <= YEAR_0_DAYS:
        return datetime.date.fromordinal(n - YEAR_0_DAYS + DAYS_PER_400_YEARS), 400
    return datetime.date.fromordinal(n - YEAR_0_DAYS), 0


def expected_line(n):
    d, years_off = date_of(n)
    year, week, _ = d.isocalendar()
    return "%d %d %d" % (year - years_off, week, d.timetuple().tm_yday)


def shown(n):
    d, years_off = date_of(n)
    return "%04d-%02d-%02d" % (d.year - years_off, d.month, d.day)


def main():
    run = subprocess.run([sys.argv[1]], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        print("year_days failed: status %d, %r" % (run.returncode, run.stderr[:200]))
        return 1
    got = run.stdout.split("\n")
    if got[-1] != "":
        print("the last line has no end: %r" % got[-1][:80])
        return 1
    got.pop()
    faults = 0
    for n in range(1, LAST_DAY + 1):
        line = got[n - 1] if n <= len(got) else "<no line>"
        want = expected_line(n)
        if line != want:
            faults += 1
            if faults <= 10:
                print("day %d (%s): got %r, want %r" % (n, shown(n), line, want))
    if len(got) != LAST_DAY:
        print("%d lines, want %d" % (len(got), LAST_DAY))
        faults += 1
    if faults:
        print("%d faults" % faults)
        return 1
    print("%d days agree" % LAST_DAY)
    return 0


if __name__ == "__main__":
    sys.exit(main())
