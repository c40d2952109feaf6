"""KORVEL.EXE as batch files use it: each case is a batch file run by Wine's
cmd.exe in an empty folder beside a copy of KORVEL.EXE, under a faked clock
in the zone TZ (UTC when unset; Wine takes the zone from TZ, and the file
dates run again in a zone east and one west of UTC), and what the batch file
echoes (never KORVEL's own output, which it sends to NUL or to files) is
compared line by line with the case's lines.

    cmd_test.py KORVEL.EXE PREFIX

Every expected date comes from Python's datetime or from the situation, not
from the program's calendar.
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_runs import faked_clock_env  # noqa: E402
from wine_runs import start_server, stop_server, wine_env  # noqa: E402

TZ = os.environ.get("TZ", "UTC")
# Zones with no summer time, then or now, so that Wine, which matches the
# zone by this year's rule, and touch agree on every date: a file dated just
# after midnight in the east, or just before it in the west, has another
# date in UTC.
EAST_OF_UTC = "Asia/Tokyo"  # UTC+9
WEST_OF_UTC = "Pacific/Honolulu"  # UTC-10
TODAY = datetime.date(1991, 6, 5)  # a Wednesday
# The page of the batch files and of what KORVEL.EXE writes here: with no
# console (the streams are pipes) KORVEL.EXE takes the OEM page, which Wine
# makes 437 under wine_env's LC_ALL=C.UTF-8, and Wine's cmd.exe reads a batch
# file in it. (Wine's cmd.exe writes its own output in the ANSI page, 1252,
# and widens what a for /f captures byte by byte, so the batch files echo
# ASCII alone.)
SHELL_PAGE = "cp437"
BANNER = b"KORVEL  1.4 (c) KORVEL developers\r\n"
NO_DOS_MEMORY = (b"ENVtype 1 and 2 need MS-DOS memory, which cmd.exe has not; "
                 b"use ENVtype 3 on Windows\r\n")
# What the batch files' IF ERRORLEVEL ladders tell apart: every status a run
# on Windows can end with, and the value above each, so a rung is exact.
STATUSES = [0, 2, 3, 5, 15, 16, 17, 20, 25]
RUNGS = sorted(set(STATUSES) | {s + 1 for s in STATUSES}, reverse=True)


def day_offset(days):
    return TODAY + datetime.timedelta(days=days)


class Batch:
    """A batch file made line by line; `run` lines end with the ladder that
    echoes "LABEL STATUS"."""

    def __init__(self):
        self.lines = ["@echo off"]
        self.ladders = 0

    def add(self, *lines):
        self.lines.extend(lines)

    def run(self, label, command):
        self.ladders += 1
        rung = "L%d_" % self.ladders
        self.lines.append(command)
        self.lines.extend("IF ERRORLEVEL %d GOTO %s%d" % (r, rung, r) for r in RUNGS)
        for r in RUNGS:
            self.lines += [":%s%d" % (rung, r), "echo %s %d" % (label, r), "GOTO %sEND" % rung]
        self.lines.append(":%sEND" % rung)

    def store(self, label, name, options):
        """A run that stores NAME's values and the CALL that sets them."""
        self.run(label, "KORVEL %s %s ENV 3 >NUL" % (name, options))
        self.add("CALL %s.BAT" % name)

    def text(self):
        return "".join(line + "\r\n" for line in self.lines).encode(SHELL_PAGE)


class Case:
    def __init__(self, name, batch, expected, files=None, args=(), setup=None, inputs=None,
                 absent=(), zone=TZ):
        self.name = name
        self.batch = batch
        self.expected = expected  # the lines the batch file echoes
        self.files = files or {}  # file -> bytes it must hold afterwards
        self.args = list(args)  # the batch file's own arguments (%1 ...)
        self.setup = setup or {}  # file -> modification time for touch -d
        self.inputs = inputs or {}  # file -> bytes, for redirected input
        self.absent = absent  # files that must not exist afterwards
        self.zone = zone  # the TZ of the run and of the files' dates


def value_forms():
    b = Batch()
    for label, name, options in [("today", "TODAY", ""), ("ymd", "YMD", "Y"), ("wday", "WDAY", "WD"),
                                 ("mon", "MON", "DOW MON SVAR 7 Y"), ("prev", "PREV", "DIF -1")]:
        b.store(label, name, options)
    b.add("echo %TODAY% %YMD% %WDAY% %MON% %MON2% %PREV%")
    monday = TODAY - datetime.timedelta(days=2)
    values = [TODAY.strftime("%m%d"), TODAY.strftime("%y%m%d"), TODAY.strftime("%A").upper(),
              monday.strftime("%y%m%d"), (monday + datetime.timedelta(days=7)).strftime("%y%m%d"),
              day_offset(-1).strftime("%m%d")]
    return Case("ENV 3 and CALL, every value form", b,
                ["today 0", "ymd 0", "wday 0", "mon 0", "prev 0", " ".join(values)],
                files={"MON.bat": b"set MON=%s\r\nset MON2=%s\r\n" % (values[3].encode(),
                                                                     values[4].encode())})


def file_ages(zone=TZ):
    """The files' ages by their local dates in the zone."""
    b = Batch()
    for name, file in [("A", "old.txt"), ("B", "same.txt"), ("N", "new.txt")]:
        b.store(name, name, "FILE %s SVAR 1" % file)
    b.add("echo %AF% %BF% %NF% %A2%")
    return Case("NAMEF and NAME2 with dated files in %s" % zone, b,
                ["A 0", "B 0", "N 0", "OLDER SAME NEWER " + day_offset(1).strftime("%m%d")],
                setup={"old.txt": "1991-06-04 23:59", "same.txt": "1991-06-05 00:01",
                       "new.txt": "1991-06-06 00:00"}, zone=zone)


def ladder():
    b = Batch()
    runs = [("bad DOW", 2, "KORVEL X DOW xyz ENV 3"),
            ("ENV 1", 3, "KORVEL X ENV 1"),
            ("stopped", 5, "KORVEL X C ENV 3 <NUL"),
            ("no file", 15, "KORVEL X FILE nosuch.txt ENV 3"),
            ("directory as file", 15, "KORVEL X FILE sub ENV 3"),
            ("device as NAME", 16, "KORVEL NUL ENV 3"),
            ("directory as NAME.bat", 16, "KORVEL DIR ENV 3"),
            ("device as FILE", 17, "KORVEL X FILE NUL ENV 3"),
            ("no arguments", 20, "KORVEL"),
            ("bad ENVtype", 25, "KORVEL X ENV 4"),
            ("stored", 0, "KORVEL X ENV 3")]
    b.add("mkdir sub", "mkdir DIR.BAT")
    for label, _, command in runs:
        b.run(label, command + " >NUL 2>NUL")
    return Case("the ERRORLEVEL ladder", b, ["%s %d" % (label, s) for label, s, _ in runs])


def devices():
    b = Batch()
    expected = []
    files = {}
    # A device as NAME.bat, with or without an extension, in any case: refused
    # with KORVEL's own reason. Wine has no COM9 or LPT9 behind the names, and
    # its own open of them fails "No such file or directory".
    for number, name in enumerate(["CON", "NUL", "PRN", "AUX", "COM1", "COM9", "LPT1", "LPT9",
                                   "nul", "Aux", "NUL.X", "com3.txt", "lpt9.log"]):
        b.run("name " + name, "KORVEL %s ENV 3 >NUL 2>NAME%d.ERR" % (name, number))
        expected.append("name %s 16" % name)
        files["NAME%d.ERR" % number] = (b"Cannot write batch file %s.bat: "
                                        b"Is a device, not a file\r\n" % name.encode())
    # Names that only resemble one are files: COM0 and LPT0 are no devices.
    for name in ["COM0", "LPT0", "LPT10", "NULL", "CONX", "XNUL"]:
        b.run("name " + name, "KORVEL %s ENV 3 >NUL 2>NUL" % name)
        expected.append("name %s 0" % name)
        files[name + ".bat"] = b"set %s=0605\r\n" % name.encode()
    # A device as FILEname has no date; blanks before the extension still
    # name the device. Wine would not open COM9 or LPT9 at all (status 15).
    for name in ["NUL", "CON", "aux.txt", "COM1", "LPT2.LOG", "sub\\NUL", "COM9", "LPT9",
                 "com9 .txt", "LPT9  .LOG"]:
        b.run("file " + name, 'KORVEL X FILE "%s" ENV 3 >NUL 2>NUL' % name)
        expected.append("file %s 17" % name)
    for name in ["COM0", "lpt0.txt"]:
        b.run("file " + name, "KORVEL X FILE %s ENV 3 >NUL 2>NUL" % name)
        expected.append("file %s 0" % name)
    b.lines.insert(1, "mkdir sub")
    b.run("message", "KORVEL X FILE PRN ENV 3 >OUT.TXT")
    expected.append("message 17")
    files["OUT.TXT"] = BANNER + b"Error reading date of file: PRN\r\n"
    return Case("device names", b, expected, files=files,
                setup={"COM0": "1991-06-05 08:00", "lpt0.txt": "1991-06-05 08:00"})


def non_ascii():
    b = Batch()
    b.store("file", "U", "FILE %1")
    b.run("missing", "KORVEL V FILE %2 ENV 3 >NUL")
    b.add("echo %UF%")
    # Beyond every one-byte code page: the name reaches KORVEL.EXE in UTF-16.
    name = "日本語-Größe€.txt"
    return Case("a FILEname with non-ASCII characters", b, ["file 0", "missing 15", "NEWER"],
                args=[name, "ß-missing.txt"], setup={name: "1991-06-06 08:00"})


def non_ascii_names():
    b = Batch()
    # The name in the batch file's own text, which cmd.exe reads in the page.
    b.store("literal", "\u00dc", "")
    b.add("echo literal [%\u00dc%]")
    # The name as an argument, which reaches cmd.exe in UTF-16.
    b.run("argument", "KORVEL %1 ENV 3 >NUL")
    b.add("CALL %1.BAT", "IF DEFINED %1 echo argument defined")
    # Messages that carry a name, redirected.
    b.run("message", "KORVEL X FILE %2 ENV 3 >OUT.TXT")
    b.add("mkdir \u00d6.bat")
    b.run("batch file message", "KORVEL \u00d6 ENV 3 >NUL 2>ERR.TXT")
    name, missing = "M\u00c4RZ", "Gr\u00f6\u00dfe-\u65e5\u672c.txt"  # MÄRZ, Größe-日本.txt

    def page(text):
        # A character the page lacks: Windows' stand-in is "?", as Python's.
        return text.encode(SHELL_PAGE, "replace")

    value = TODAY.strftime("%m%d").encode()
    files = {"\u00dc.bat": b"set %s=%s\r\n" % (page("\u00dc"), value),
             name + ".bat": b"set %s=%s\r\n" % (page(name), value),
             "OUT.TXT": BANNER + b"Error opening file: %s\r\n" % page(missing),
             "ERR.TXT": b"Cannot write batch file %s.bat: Permission denied\r\n" % page("\u00d6")}
    return Case("non-ASCII names in the OEM page, with no console", b,
                ["literal 0", "literal [%s]" % value.decode(), "argument 0", "argument defined",
                 "message 15", "batch file message 16"],
                files=files, args=[name, missing])


def refused():
    b = Batch()
    b.run("ENV 1", "KORVEL R1 ENV 1 >NUL 2>R1.ERR")
    b.run("ENV 2", "KORVEL R2 ENV 2 DIF 1 2>R2.ERR >NUL")
    b.run("default", "KORVEL R3 2>R3.ERR >NUL")
    b.add("IF EXIST R1.BAT echo R1.BAT made", "IF EXIST R2.BAT echo R2.BAT made",
          "IF EXIST R3.BAT echo R3.BAT made")
    return Case("ENV 1 and 2 refused, nothing written", b, ["ENV 1 3", "ENV 2 3", "default 3"],
                files={"R1.ERR": NO_DOS_MEMORY, "R2.ERR": NO_DOS_MEMORY, "R3.ERR": NO_DOS_MEMORY},
                absent=["R1.bat", "R2.bat", "R3.bat"])


def dialogue():
    b = Batch()
    answers = [("Y Y", "D1", "YY.TXT", 0), ("N and a date", "D2", "N.TXT", 0),
               ("another key", "D3", "X.TXT", 5), ("Y, another key", "D4", "YX.TXT", 5)]
    for label, name, file, _ in answers:
        b.run(label, "KORVEL %s C DIF 5 ENV 3 <%s >%s.OUT" % (name, file, name))
    b.add("CALL D1.BAT", "CALL D2.BAT", "echo %D1% %D2%")
    shown = day_offset(5)
    # The answers as a Windows editor saves them, with CR LF.
    inputs = {"YY.TXT": b"YY", "N.TXT": b"N2/29/1992\r\nYY", "X.TXT": b"x", "YX.TXT": b"Y\x1bx"}
    return Case("the dialogue answered through redirected input", b,
                ["%s %d" % (label, s) for label, _, _, s in answers] +
                [shown.strftime("%m%d") + " 0229"],
                inputs=inputs, files={"D3.bat": b"", "D4.bat": b""})


def capture():
    """The documents' for /f line sets what ENV 3 and CALL set; PRINT's own
    bytes, CR LF; a failed run prints nothing for for /f to take."""
    b = Batch()
    b.add("for /f \"delims=\" %%a in ('KORVEL TODAY FMT YYYY-MM-DD PRINT') do set \"%%a\"",
          "set PRINTED=%TODAY%", "set TODAY=")
    b.store("stored", "TODAY", "FMT YYYY-MM-DD")
    b.add("echo [%PRINTED%] [%TODAY%]")
    b.run("printed", "KORVEL W FMT GGGG-WW SVAR 7 PRINT >P.TXT")
    b.add("set E=",
          "for /f \"delims=\" %%a in ('KORVEL E PRINT DIF x 2^>NUL') do set \"%%a\"",
          "IF NOT DEFINED E echo nothing to take")
    b.run("quiet", "KORVEL Q1 Q ENV 3 >Q.TXT")
    week = TODAY.isocalendar()
    later = (TODAY + datetime.timedelta(days=7)).isocalendar()
    iso = TODAY.isoformat()
    return Case("for /f takes PRINT's line; ENV 3 and CALL store the same", b,
                ["stored 0", "[%s] [%s]" % (iso, iso), "printed 0", "nothing to take", "quiet 0"],
                files={"P.TXT": b"W=%04d-%02d\r\nW2=%04d-%02d\r\n" % (week[0], week[1], later[0],
                                                                    later[1]),
                       "Q.TXT": b""})


def run_case(korvel, env, case):
    with tempfile.TemporaryDirectory(prefix="korvel-cmd-") as folder:
        shutil.copy(korvel, os.path.join(folder, "KORVEL.EXE"))
        with open(os.path.join(folder, "T.BAT"), "wb") as f:
            f.write(case.batch.text())
        for name, data in case.inputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        for name, stamp in case.setup.items():
            path = os.path.join(folder, name)
            open(path, "wb").close()
            subprocess.run(["touch", "-d", stamp, path], check=True,
                           env={"PATH": os.environ["PATH"], "TZ": case.zone})
        result = subprocess.run(["wine", "cmd", "/c", "T.BAT"] + case.args, cwd=folder, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        problems = []
        lines = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        if lines != case.expected:
            problems.append("echoed %r\n   expected %r\n   stderr %r" %
                            (lines, case.expected, result.stderr))
        for name, expected in case.files.items():
            path = os.path.join(folder, name)
            actual = open(path, "rb").read() if os.path.isfile(path) else None
            if actual != expected:
                problems.append("%s holds %r, expected %r" % (name, actual, expected))
        present = {n.lower() for n in os.listdir(folder)}
        for name in case.absent:
            if name.lower() in present:
                problems.append("%s was made" % name)
        return problems


def main():
    korvel, prefix = os.path.abspath(sys.argv[1]), sys.argv[2]
    noon = datetime.datetime.combine(TODAY, datetime.time(12))
    cases = [value_forms(), file_ages(), ladder(), devices(), non_ascii(), non_ascii_names(),
             refused(), dialogue(), capture(), file_ages(EAST_OF_UTC), file_ages(WEST_OF_UTC)]
    failed = 0
    # One wineserver a zone, as for a faked clock.
    for zone in sorted({c.zone for c in cases}, key=lambda z: z != TZ):
        env = faked_clock_env(noon, wine_env(prefix, {"PATH": os.environ["PATH"], "TZ": zone}),
                              fake_stat=False)
        stop_server(prefix)
        start_server(env)
        try:
            for case in (c for c in cases if c.zone == zone):
                problems = run_case(korvel, env, case)
                if problems:
                    failed += 1
                    print("FAIL %s" % case.name)
                    for p in problems:
                        print("   " + p)
        finally:
            stop_server(prefix)
    print("%d of %d cases passed" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
