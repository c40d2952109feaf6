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


def picture_digits(d, picture):
    """The FMT picture's value for d: each token's digits from Python's own
    calendar (ISO weeks from isocalendar, the day of the year from
    timetuple), the copied bytes as they are."""
    iso = d.isocalendar()
    out = picture
    for token, text in (("YYYY", "%04d" % d.year), ("GGGG", "%04d" % iso[0]),
                        ("JJJ", "%03d" % d.timetuple().tm_yday), ("YY", "%02d" % (d.year % 100)),
                        ("MM", "%02d" % d.month), ("DD", "%02d" % d.day), ("WW", "%02d" % iso[1])):
        out = out.replace(token, text)  # no digit text holds a token's letter
    return out


def long_date(d):
    """Saturday December 31, 1988"""
    return "%s %s %d, %04d" % (WEEKDAY_NAMES[dos_weekday(d)], MONTH_NAMES[d.month - 1], d.day,
                               d.year)


def final_date(today, dif=0, dow=None):
    d = today if dow is None else moved_back(today, dow)
    return d + dif * DAY


def values(name, final, svar=0, wd=False, y=False, file_day=None, fmt=None):
    """The variables a run stores for the final date, by upper-case name; with
    fmt (an FMT picture in upper case) its digits in place of MMDD or YYMMDD."""
    def of(d):
        return picture_digits(d, fmt) if fmt else digits(d, y)
    name = name.upper()
    out = {}
    if file_day is not None:
        out[name + "F"] = "NEWER" if final < file_day else "SAME" if final == file_day else "OLDER"
    out[name] = WEEKDAYS[dos_weekday(final)] if wd else of(final)
    if svar:
        out[name + "2"] = of(final + svar * DAY)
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


# Environment blocks after an update, by the layout DOS gives them: the
# strings, the closing empty string, then a count word and that many strings
# (the name of the program the block was made for). `block` is an EnvBlock
# (raw bytes, offset of the closing empty string).

def env_tail(block):
    """What follows the closing empty string, as an update keeps it: a count of
    0 alone, or a count of 1 with the name when the name ends inside the
    block; any other count, or a name that runs past the end, counts 0."""
    raw, end = block.raw, block.end
    if raw[end + 1:end + 3] == b"\1\0":
        nul = raw.find(b"\0", end + 3)
        if nul >= 0:
            return raw[end + 1:nul + 1]
    return b"\0\0"


def env_strings(strings):
    """The strings and the closing empty string."""
    return b"".join(s.encode("latin-1") + b"\0" for s in strings) + b"\0"


def parent_block(old, strings):
    """ENVtype 1: the strings, the closing empty string and the old block's
    tail from offset 0; the rest of the block keeps its bytes."""
    new = env_strings(strings) + env_tail(old)
    return new + old.raw[len(new):]


def root_block(old, strings):
    """ENVtype 2: the strings, the closing empty string, the old block's tail,
    then zeros up to the end of the block."""
    new = env_strings(strings) + env_tail(old)
    return new + bytes(len(old.raw) - len(new))
