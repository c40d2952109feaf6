"""Dates as scripts name files, and output for capture: FMT's pictures through
ENVtype 1, 2 and 3; PRINT writes NAME=value lines, CR LF, to standard output
and nothing else (no banner, nothing stored, every message on standard
error); Quiet leaves the banner out and changes nothing else."""

import datetime

import expect
from dosrun import Session

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
DAY = datetime.timedelta(days=1)


def printed(stored):
    """Standard output of PRINT for the values in store order."""
    return b"".join(b"%s=%s\r\n" % (n.encode(), v.encode()) for n, v in stored.items())


# (arguments after the name, final-date and value options, whether FILE F.TXT is given)
PRINT_ROWS = (
    ("PRINT", {}, {}, False),
    ("PRINT Y SVAR 1 FILE F.TXT", {}, {"y": True, "svar": 1}, True),
    ("WD PRINT DIF -1", {"dif": -1}, {"wd": True}, False),
    ("PRINT ENV 2", {}, {}, False),  # ENVtype is not looked at
    ("PRINT ENV 9", {}, {}, False),  # ... so no status 25 either
)


# (arguments after the name, the picture, value options): each through every ENVtype
FMT_ROWS = (
    ("FMT YYYYMMDD", "YYYYMMDD", {}),
    ("FMT=yyyy-mm-dd SVAR 2", "YYYY-MM-DD", {"svar": 2}),
    ("FMT GGGG-WW SVAR -4", "GGGG-WW", {"svar": -4}),
    ("FMT DD.MM.YYYY Y", "DD.MM.YYYY", {}),  # Y has no effect
    ("FMT YYYY-JJJ WD SVAR 1", "YYYY-JJJ", {"wd": True, "svar": 1}),  # NAME2 only
)
# Days where the tokens turn: week 53 of 2026 and 1 January 2027 in it; day 366.
FMT_DAYS = (datetime.date(2026, 12, 31), datetime.date(2027, 1, 1), datetime.date(2024, 12, 31))


def fmt_session(korvel, day):
    s = Session("FMT pictures", datetime.datetime.combine(day, datetime.time(12)), korvel)
    b = s.main
    for i, (args, picture, opts) in enumerate(FMT_ROWS):
        stored = expect.values("F%d" % i, day, fmt=picture, **opts)
        b.korvel_stores("F%d %s" % (i, args), "F%d" % i, stored, label="ENV 1 " + args)
        b.korvel_stores("R%d %s ENV 2" % (i, args), "R%d" % i,
                        expect.values("R%d" % i, day, fmt=picture, **opts), label="ENV 2 " + args)
        name = "B%d" % i
        stored = expect.values(name, day, fmt=picture, **opts)
        run = b.korvel("%s %s ENV 3" % (name, args), "ENV 3 " + args)
        run.expect(status=0, stdout=b"")
        s.expect_file(run, name + ".BAT", expect.batch_text(stored))
    # The DOS form of the capture: the line in a file.
    run = b.korvel("TODAY FMT YYYYMMDD PRINT", "the capture into a file")
    run.expect(status=0, output=b"TODAY=%s\r\n" % day.strftime("%Y%m%d").encode())
    return s


def sessions(korvel):
    return [fmt_session(korvel, day) for day in FMT_DAYS] + [print_session(korvel)]


def print_session(korvel):
    s = Session("PRINT and Quiet", NOON, korvel)
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY - DAY, datetime.time(8)))
    b = s.main

    for i, (args, final_opts, value_opts, with_file) in enumerate(PRINT_ROWS):
        name = "P%d" % i
        stored = expect.values(name, expect.final_date(TODAY, **final_opts),
                               file_day=TODAY - DAY if with_file else None, **value_opts)
        b.clear(name + "F", name, name + "2")
        before = b.set_dump()
        run = b.korvel("%s %s" % (name, args), "PRINT: " + args)
        run.expect(status=0, output=printed(stored))
        # Nothing stored: the shell's variables stay, no NAME.BAT is made.
        s.expect_listing(run, "SET listing unchanged", before, b.set_dump(), lambda l: l)
        s.expect_file(run, name + ".BAT", None)

    # Every message goes to standard error: the capture stays empty.
    for args, status, stderr in (
            ("E1 PRINT FILE NONE.TXT", 15, "Error opening file: NONE.TXT\n"),
            ("E2 PRINT DOW XYZ", 2, "DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT"),
            ("E3 PRINT DIF 32768", 20,
             lambda screen: screen.startswith("C:\\KORVEL.COM: integer argument '32768' for "
                                              "DIFference outside -32768..32767\n"))):
        run = b.korvel(args, "PRINT, status %d" % status, screen=True)
        run.expect(status=status, output=b"", stderr=stderr)

    # Quiet: no banner, the same values, the messages where they were.
    b.clear("Q1")
    run = b.korvel("Q1 Q", "Quiet, ENVtype 1")
    run.expect(status=0, output=b"")
    s.expect_values(run, b.vars("Q1"), {"Q1": expect.digits(TODAY)})
    run = b.korvel("Q2 quiet ENV 3 Y", "Quiet, ENVtype 3")
    run.expect(status=0, output=b"")
    s.expect_file(run, "Q2.BAT", expect.batch_text({"Q2": expect.digits(TODAY, True)}))
    run = b.korvel("Q3 Q ENV 3 FILE NONE.TXT", "Quiet keeps standard output's message")
    run.expect(status=15, output=b"Error opening file: NONE.TXT\r\n")
    run = b.korvel("Q4 DIF x Q", "Quiet after an argument error", screen=True)
    run.expect(status=20, output=b"",
               stderr=lambda screen: screen.startswith(
                   "C:\\KORVEL.COM: invalid integer argument 'x' for DIFference\n"))
    b.clear("Q5")
    run = b.korvel("Q5 Q=no", "Q=no: the banner")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("Q5"), {"Q5": expect.digits(TODAY)})
    return s
