"""Cflag: the date put to the user, with the keys read from a redirected
standard input."""

import datetime

import expect
from dosrun import Session

TODAY = datetime.date(1991, 6, 5)  # a Wednesday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
DAY = datetime.timedelta(days=1)


def screens(name, *steps):
    """The dialogue's output for a sequence of (screen, date) steps."""
    shown = {"first": lambda d: expect.first_prompt(name, d),
             "second": expect.second_prompt,
             "entry": lambda d: expect.date_entry_prompt()}
    return b"".join(shown[step](d) for step, d in steps)


D88 = datetime.date(1988, 12, 31)
Y88 = datetime.date(88, 12, 31)  # a two-digit year stays what it is
L92 = datetime.date(1992, 2, 29)

# (label, arguments, keys, status, stored values, dialogue)
ROWS = (
    # accepted as shown, the offset included
    ("Y Y", "D C", b"YY", 0, {"D": "0605"},
     (("first", TODAY), ("second", TODAY))),
    ("y y", "D C Y", b"yy", 0, {"D": "910605"},
     (("first", TODAY), ("second", TODAY))),
    ("Y Y with an offset", "D C DIF 3", b"YY", 0, {"D": "0608"},
     (("first", TODAY + 3 * DAY), ("second", TODAY + 3 * DAY))),
    # a typed date is stored as typed: no offset; SVAR and the weekday follow it
    ("N, date, Y Y", "D C DIF 5 Y SVAR 1", b"N12/31/1988\r\nYY", 0,
     {"D": "881231", "D2": "890101"},
     (("first", TODAY + 5 * DAY), ("entry", None), ("first", D88), ("second", D88))),
    ("Y N, date, Y Y", "D Cflag", b"YN12/31/1988\r\nYY", 0, {"D": "1231"},
     (("first", TODAY), ("second", TODAY), ("entry", None), ("first", D88), ("second", D88))),
    ("n, leap day, y y", "D C Y", b"n2/29/1992\r\nyy", 0, {"D": "920229"},
     (("first", TODAY), ("entry", None), ("first", L92), ("second", L92))),
    ("N, two-digit year, Y Y", "D C WD", b"N12/31/88\r\nYY", 0, {"D": "FRIDAY"},
     (("first", TODAY), ("entry", None), ("first", Y88), ("second", Y88))),
    ("N, date, N, date, Y Y", "D C", b"N1/2/1990\r\nN3/4/1995\r\nYY", 0, {"D": "0304"},
     (("first", TODAY), ("entry", None), ("first", datetime.date(1990, 1, 2)), ("entry", None),
      ("first", datetime.date(1995, 3, 4)), ("second", datetime.date(1995, 3, 4)))),
    ("N, date ended by LF alone, Y Y", "D C", b"N12/31/1988\nYY", 0, {"D": "1231"},
     (("first", TODAY), ("entry", None), ("first", D88), ("second", D88))),
    ("typed date against a file", "D C FILE OLD.TXT", b"N12/31/1988\r\nYY", 0,
     {"DF": "SAME", "D": "1231"},
     (("first", TODAY), ("entry", None), ("first", D88), ("second", D88))),
    # any other key stops the run, at either prompt
    ("X", "D C", b"X", 5, {}, (("first", TODAY),)),
    ("Y X", "D C", b"YX", 5, {}, (("first", TODAY), ("second", TODAY))),
    ("Ctrl-C", "D C", b"\x03", 5, {}, (("first", TODAY),)),
    ("N, date, Y Q", "D C", b"N12/31/1988\r\nYQ", 5, {},
     (("first", TODAY), ("entry", None), ("first", D88), ("second", D88))),
)

# Standard input ends before the dialogue does: no key is no Y. (DOS function
# 07h would hand out the last byte read once more, Y included.)
END_ROWS = (
    ("no input at all", "D C", b"", 5, {}, (("first", TODAY),)),
    ("Y, then the end", "D C", b"Y", 5, {}, (("first", TODAY), ("second", TODAY))),
    ("N, date without line end, then the end", "D C", b"N12/31/1988", 5, {},
     (("first", TODAY), ("entry", None), ("first", D88))),
)


def add_rows(s, rows):
    b = s.main
    for label, args, keys, status, stored, dialogue in rows:
        b.clear("DF", "D", "D2")
        run = b.korvel(args, label, stdin=keys).expect(status=status,
                                                       stdout=screens("D", *dialogue))
        s.expect_values(run, b.vars("DF", "D", "D2"), stored)


def sessions(korvel):
    s = Session("confirmation", NOON, korvel)
    s.fixture("OLD.TXT", b"fixture\r\n", datetime.datetime(1988, 12, 31, 17, 45))
    add_rows(s, ROWS)
    # Stopped with ENVtype 3: the batch file stays empty.
    run = s.main.korvel("CB C ENV 3", "stopped with ENVtype 3", stdin=b"X")
    run.expect(status=5, stdout=screens("CB", ("first", TODAY)))
    s.expect_file(run, "CB.BAT", b"")
    # A typed date written by ENVtype 3.
    run = s.main.korvel("CT C ENV 3 SVAR -1", "typed date with ENVtype 3",
                        stdin=b"N12/31/1988\r\nYY")
    run.expect(status=0, stdout=screens("CT", ("first", TODAY), ("entry", None),
                                        ("first", D88), ("second", D88)))
    s.expect_file(run, "CT.BAT", b"set CT=1231\r\nset CT2=1230\r\n")
    # Lower-case name: shown and stored upper-cased.
    s.main.clear("LOW")
    run = s.main.korvel("low C", "lower-case name", stdin=b"YY")
    run.expect(status=0, stdout=screens("LOW", ("first", TODAY), ("second", TODAY)))
    s.expect_values(run, s.main.vars("LOW"), {"LOW": "0605"})

    # In a session of its own: a program that waits for a key at the end of
    # its input would hang DOSBox until the timeout.
    end = Session("confirmation at the end of input", NOON, korvel)
    add_rows(end, END_ROWS)
    return [s, end]
