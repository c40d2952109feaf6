"""Date arithmetic across a table of faked days: the weekday move, offsets both
ways, the second variable, year-first digits, weekday names and their
combinations, each against Python's calendar."""

import datetime

import expect
from dosrun import Session

DAYS = (
    datetime.date(2024, 3, 3),  # a Sunday
    datetime.date(2024, 3, 4),  # a Monday
    datetime.date(2023, 6, 30),  # a month's end (Friday)
    datetime.date(1999, 12, 31),  # a year's end, the day before 2000
    datetime.date(2000, 1, 1),  # year digits 00
    datetime.date(2000, 2, 29),  # leap day of a century year
    datetime.date(2024, 2, 29),  # leap day
    datetime.date(2099, 12, 31),  # 2100 is no leap year
    datetime.date(1980, 1, 1),  # the first DOS day; offsets reach back before it
)

# (arguments, final-date options, value options)
ROWS = (
    # digits and names of the day itself
    ("", {}, {}),
    ("Y", {}, {"y": True}),
    ("WD", {}, {"wd": True}),
    ("WD Y", {}, {"wd": True, "y": True}),  # the name wins; Y only shapes digits
    # offsets, both ways, across month, year and leap-day boundaries
    ("DIF 1", {"dif": 1}, {}),
    ("DIF -1 Y", {"dif": -1}, {"y": True}),
    ("DIF 60 Y", {"dif": 60}, {"y": True}),
    ("DIF -366 Y", {"dif": -366}, {"y": True}),
    ("DIF 32767 Y", {"dif": 32767}, {"y": True}),
    ("DIF -32768 Y", {"dif": -32768}, {"y": True}),
    ("DIF 3 WD", {"dif": 3}, {"wd": True}),
    # the second variable
    ("SVAR 1 Y", {}, {"svar": 1, "y": True}),
    ("SVAR -1", {}, {"svar": -1}),
    ("SVAR 0", {}, {}),  # no second variable
    ("SVAR 365 DIF -1 Y", {"dif": -1}, {"svar": 365, "y": True}),
    ("WD Y SVAR 7", {}, {"wd": True, "y": True, "svar": 7}),
    # back to a weekday: today itself when it is that weekday
    ("DOW SUN", {"dow": "SUN"}, {}),
    ("DOW MON", {"dow": "MON"}, {}),
    ("DOW TUE", {"dow": "TUE"}, {}),
    ("DOW WED", {"dow": "WED"}, {}),
    ("DOW THU", {"dow": "THU"}, {}),
    ("DOW FRI", {"dow": "FRI"}, {}),
    ("DOW SAT Y", {"dow": "SAT"}, {"y": True}),
    # the move comes before the offset
    ("DOW FRI DIF -1", {"dow": "FRI", "dif": -1}, {}),
    ("DOW MON DIF 7 WD", {"dow": "MON", "dif": 7}, {"wd": True}),
    ("DOW SAT SVAR 2 Y", {"dow": "SAT"}, {"svar": 2, "y": True}),
)

# Ways of naming a weekday, on a Wednesday (each a move back but Wednesday's).
SPELLINGS = (
    ("DOW mon", "MON"),
    ("DOW Mon", "MON"),
    ("DOW MONDAY", "MON"),
    ("DOW monkey", "MON"),
    ("DOW=tue", "TUE"),
    ("dow sunday", "SUN"),
    ("DOW WEDNESDAY", "WED"),
    ("DOW NOTDOW", None),  # the default in capitals: no move
)


def sessions(korvel):
    out = []
    for day in DAYS:
        s = Session("dates", datetime.datetime.combine(day, datetime.time(12)), korvel)
        for args, final_opts, value_opts in ROWS:
            final = expect.final_date(day, **final_opts)
            stored = expect.values("D", final, **value_opts)
            s.main.korvel_stores(("D " + args).strip(), "D", stored)
        out.append(s)

    wednesday = datetime.date(1991, 6, 5)
    s = Session("weekday spellings", datetime.datetime.combine(wednesday, datetime.time(12)),
                korvel)
    for args, dow in SPELLINGS:
        final = expect.final_date(wednesday, dow=dow)
        s.main.korvel_stores("D " + args, "D", expect.values("D", final))
    # The worked example: Monday 3 June and a week on, year first.
    s.main.korvel_stores("today DOW mon SVAR 7 Y", "TODAY", {"TODAY": "910603", "TODAY2": "910610"})
    out.append(s)
    return out
