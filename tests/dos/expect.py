"""What KORVEL should store, worked out with Python's own calendar (datetime).

Deliberately written from the rules a user reads (move back to the weekday, add
the offset, MMDD or YYMMDD or the weekday's name), not from the project's
calendar, so that the two can disagree.
"""

import datetime

DAY = datetime.timedelta(days=1)

WEEKDAYS = ("SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY")
WEEKDAY_NAMES = ("Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday")
MONTH_NAMES = ("January", "February", "March", "April", "May", "June", "July", "August",
               "September", "October", "November", "December")


def dos_weekday(d):
    """0 Sunday .. 6 Saturday."""
    return (d.weekday() + 1) % 7


def moved_back(d, dow):
    """The latest day on or before d whose weekday's name begins with dow's first
    three letters (any case); None when it names no weekday."""
    key = dow[:3].upper()
    for i, name in enumerate(WEEKDAYS):
        if len(key) == 3 and name.startswith(key):
            return d - (dos_weekday(d) - i) % 7 * DAY
    return None


def digits(d, year_first=False):
    text = "%02d%02d" % (d.month, d.day)
    return ("%02d" % (d.year % 100) + text) if year_first else text


def long_date(d):
    """Saturday December 31, 1988"""
    return "%s %s %d, %04d" % (WEEKDAY_NAMES[dos_weekday(d)], MONTH_NAMES[d.month - 1], d.day,
                               d.year)


def final_date(today, dif=0, dow=None):
    d = today if dow is None else moved_back(today, dow)
    return d + dif * DAY


def values(name, final, svar=0, wd=False, y=False, file_day=None):
    """The variables a run stores for the final date, by upper-case name."""
    name = name.upper()
    out = {}
    if file_day is not None:
        out[name + "F"] = "NEWER" if final < file_day else "SAME" if final == file_day else "OLDER"
    out[name] = WEEKDAYS[dos_weekday(final)] if wd else digits(final, y)
    if svar:
        out[name + "2"] = digits(final + svar * DAY, y)
    return out


def batch_text(stored):
    """NAME.bat for the values in store order (file age, main, second)."""
    return b"".join(b"set %s=%s\r\n" % (n.encode(), v.encode()) for n, v in stored.items())


def dos_text(text):
    return text.replace("\n", "\r\n").encode("latin-1")


# The confirmation dialogue, as the user sees it on standard output.

def first_prompt(name, d):
    return dos_text("\n\n%s will be set for %s.\n\n" % (name.upper(), long_date(d))
                    + "If you wish to continue using this date, press Y. \n"
                    + "If you wish to pick another date, press N.\n"
                    + "Any other key will cause this program to stop.\n")


def second_prompt(d):
    return dos_text("\nYou pressed Y to use the data for\n\n"
                    + " %s \n\n" % long_date(d)
                    + "Please confirm by pressing Y again.\n"
                    + "If you wish to pick another date, press N.\n"
                    + "Any other key will cause this program to stop.\n")


def date_entry_prompt():
    return dos_text("Please enter the date for which you wish to use data\n"
                    + "in the format:\n\n  mm/dd/yyyy     example: 12/31/1988\n\n")
