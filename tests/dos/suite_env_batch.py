"""ENVtype 3: NAME.bat with one set line per variable, for the caller to CALL;
the values are those ENVtype 1 stores."""

import datetime

import expect
from dosrun import Session

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))

# (arguments after the name, offset, value options, whether FILE F.TXT is given)
ROWS = (
    ("", 0, {}, False),
    ("SVAR 2 FILE F.TXT", 0, {"svar": 2}, True),
    ("Y SVAR -1", 0, {"y": True, "svar": -1}, False),
    ("WD DIF 1", 1, {"wd": True}, False),
)


def sessions(korvel):
    s = Session("ENVtype 3 batch file", NOON, korvel)
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY, datetime.time(0, 0)))
    b = s.main
    for i, (args, dif, opts, with_file) in enumerate(ROWS):
        name = "B%d" % i
        stored = expect.values(name, expect.final_date(TODAY, dif=dif),
                               file_day=TODAY if with_file else None, **opts)
        b.clear(name + "F", name, name + "2")
        before = b.set_dump()
        run = b.korvel(("%s ENV 3 %s" % (name, args)).strip(), "ENVtype 3 " + args)
        run.expect(status=0, stdout=b"")
        s.expect_file(run, name + ".BAT", expect.batch_text(stored))
        # KORVEL itself leaves the environment alone ...
        s.expect_listing(run, "SET listing unchanged", before, b.set_dump(), lambda l: l)
        # ... and the batch file sets what ENVtype 1 would have.
        b.line("call %s.BAT" % name)
        s.expect_values(run, b.vars(name + "F", name, name + "2"), stored)
        b.korvel_stores(("%s %s" % (name, args)).strip(), name, stored, "the same by ENVtype 1")

    # The file is named as typed; the lines name the upper-case variable.
    b.clear("TODAY")
    run = b.korvel("today ENV 3 DIF -1", "lower-case name").expect(status=0, stdout=b"")
    s.expect_file(run, "TODAY.BAT", b"set TODAY=0228\r\n")
    b.line("call today.bat")
    s.expect_values(run, b.vars("TODAY"), {"TODAY": "0228"})

    # An existing batch file is emptied and written anew.
    s.fixture("OLDB.BAT", b"set OLDB=stale\r\nset OTHER=1\r\nset MORE=2\r\n")
    run = b.korvel("OLDB ENV=3", "existing batch file").expect(status=0, stdout=b"")
    s.expect_file(run, "OLDB.BAT", b"set OLDB=0229\r\n")
    return [s]
