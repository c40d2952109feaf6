"""FILEname: the file's DOS date against the final date, by whole days."""

import datetime

import expect
from dosrun import Session

TODAY = datetime.date(2024, 3, 1)  # a Friday, the day after a leap day
DAY = datetime.timedelta(days=1)


def at(day, hour, minute=0, second=0):
    return datetime.datetime.combine(day, datetime.time(hour, minute, second))


FIXTURES = {
    "SAME0.TXT": at(TODAY, 0, 0, 0),
    "SAME1.TXT": at(TODAY, 12, 0, 0),
    "SAME2.TXT": at(TODAY, 23, 59, 58),
    "OLD1.TXT": at(TODAY - DAY, 23, 59, 58),
    "NEW1.TXT": at(TODAY + DAY, 0, 0, 0),
    "OLD2.TXT": at(datetime.date(1980, 1, 1), 10),
    "NEW2.TXT": at(datetime.date(2107, 12, 31), 10),
    "SUB\\IN.TXT": at(TODAY - DAY, 9),
    "NOFILE": at(TODAY, 9),  # the default's name, which is never opened
}

# (arguments, the fixture compared, final-date options, value options)
ROWS = (
    # the time of day does not count
    ("FILE SAME0.TXT", "SAME0.TXT", {}, {}),
    ("FILE SAME1.TXT", "SAME1.TXT", {}, {}),
    ("FILE SAME2.TXT", "SAME2.TXT", {}, {}),
    ("FILE OLD1.TXT", "OLD1.TXT", {}, {}),
    ("FILE NEW1.TXT", "NEW1.TXT", {}, {}),
    ("FILE OLD2.TXT", "OLD2.TXT", {}, {}),
    ("FILE NEW2.TXT", "NEW2.TXT", {}, {}),
    # against the final date, after the move and the offset
    ("FILE SAME1.TXT DIF -1", "SAME1.TXT", {"dif": -1}, {}),
    ("FILE SAME1.TXT DIF 1", "SAME1.TXT", {"dif": 1}, {}),
    ("FILE OLD1.TXT DIF -1", "OLD1.TXT", {"dif": -1}, {}),
    ("FILE NEW1.TXT DIF 1", "NEW1.TXT", {"dif": 1}, {}),
    ("FILE OLD1.TXT DOW THU", "OLD1.TXT", {"dow": "THU"}, {}),
    ("FILE=SAME2.TXT SVAR 1 Y", "SAME2.TXT", {}, {"svar": 1, "y": True}),
    ("FILE SAME0.TXT WD", "SAME0.TXT", {}, {"wd": True}),
    # DOS names are not case-sensitive; paths work
    ("FILE same2.txt", "SAME2.TXT", {}, {}),
    ("FILENAME SUB\\IN.TXT", "SUB\\IN.TXT", {}, {}),
    # the default in capitals compares nothing, even with such a file there
    ("FILE NOFILE", None, {}, {}),
)


def sessions(korvel):
    s = Session("file age", at(TODAY, 12), korvel)
    for name, stamp in FIXTURES.items():
        s.fixture(name, b"fixture\r\n", stamp)
    b = s.main
    for args, fixture, final_opts, value_opts in ROWS:
        file_day = FIXTURES[fixture].date() if fixture else None
        stored = expect.values("D", expect.final_date(TODAY, **final_opts), file_day=file_day,
                               **value_opts)
        b.korvel_stores("D " + args, "D", stored)

    # A file that cannot be opened: status 15, the message on standard output,
    # nothing stored.
    for args, shown in (("FILE NOPE.TXT", "NOPE.TXT"), ("FILE nope.txt SVAR 1", "nope.txt"),
                        ("FILE NODIR\\F.TXT", "NODIR\\F.TXT")):
        b.korvel_stores("D " + args, "D", {}, status=15,
                        stdout=b"Error opening file: %s\r\n" % shown.encode())
    # ... which leaves the batch file of ENVtype 3 empty.
    run = b.korvel("EB ENV 3 FILE NOPE.TXT", "missing file with ENVtype 3")
    run.expect(status=15, stdout=b"Error opening file: NOPE.TXT\r\n")
    s.expect_file(run, "EB.BAT", b"")

    # A device opens like a file, and DOS gives it a zero date (the harness
    # shows that DOSBox does, as MS-DOS): no date to compare, status 17.
    for device in ("NUL", "con"):
        b.korvel_stores("D FILE " + device, "D", {}, status=17,
                        stdout=b"Error reading date of file: %s\r\n" % device.encode())
    return [s]
