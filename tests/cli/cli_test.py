"""Runs the built korvel, or KORVEL.EXE under Wine, as a user would: in an
empty folder, under a faked clock (libfaketime), with given standard input,
and checks the exit status, both output streams and the batch files left in
the folder. One table for both programs; a row says what differs on Windows.

    cli_test.py KORVEL GROUP                                   GROUP: run, dialogue or all
    cli_test.py KORVEL.EXE GROUP --wine PREFIX --usage-from KORVEL

Every expected date comes from Python's datetime, not from the program's
calendar (tests/dos/expect.py for the FMT pictures). A failing case prints its row.
"""

import argparse
import dataclasses
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_runs import faked_clock_env, option_help, usage_text  # noqa: E402
from wine_runs import start_server, stop_server, wine_env, windows_path  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import expect  # noqa: E402  (Python's calendar: the FMT pictures' digits)

BANNER = b"KORVEL  1.4 (c) KORVEL developers\n"
WEEKDAYS = ["SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"]
BAD_DOW = b"DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT"
BAD_ENVTYPE = b"ENVtype must be 1,2, or 3"
UNTOUCHED = b"old\r\n"  # what a batch file held before a run that must not touch it
# The zone in which touch dates the files and korvel reads them.
TZ = os.environ.get("TZ", "UTC")


def day(text):
    return datetime.date.fromisoformat(text)


def weekday(d):
    """0 Sunday .. 6 Saturday."""
    return d.isoweekday() % 7


def mmdd(d):
    return d.strftime("%m%d")


def yymmdd(d):
    return "%02d%s" % (d.year % 100, mmdd(d))


def long_date(d):
    return "%s %s %d, %04d" % (d.strftime("%A"), d.strftime("%B"), d.day, d.year)


def set_lines(*pairs):
    return b"".join(b"set %s=%s\r\n" % (n.encode(), v.encode()) for n, v in pairs)


@dataclasses.dataclass
class Program:
    """A build under test and what its system changes in the expectations."""
    path: str
    name: str  # its argv[0], which the diagnostics and the usage text show
    usage: bytes = b""  # the usage text for that name, which follows every argument error
    wine_prefix: str = None  # KORVEL.EXE runs under Wine in this prefix
    server_day: str = None  # the faked day of the prefix's running wineserver

    @property
    def windows(self):
        return self.wine_prefix is not None

    @property
    def manual_line(self):
        return b"Manual: KORVEL.TXT\n" if self.windows else b"Manual: man korvel\n"

    @property
    def no_dos_memory(self):
        if self.windows:
            return (b"ENVtype 1 and 2 need MS-DOS memory, which cmd.exe has not; "
                    b"use ENVtype 3 on Windows\n")
        return b"ENVtype 1 and 2 need MS-DOS memory; use ENVtype 3 on this system\n"

    def diagnostic(self, text):
        return self.name.encode() + b": " + text


@dataclasses.dataclass
class Case:
    name: str
    today: str  # YYYY-MM-DD, the faked local date (noon)
    args: list
    status: int
    out: bytes = b""  # after the banner
    err: bytes = b""
    # file name -> bytes it must hold afterwards, or None: it must not exist
    files: dict = dataclasses.field(default_factory=dict)
    stdin: bytes = b""
    # set-up: file name -> modification time for touch -d ("" makes a directory,
    # "->target" a symbolic link, "old" a batch file holding UNTOUCHED)
    setup: dict = dataclasses.field(default_factory=dict)
    # the folder holds exactly these names afterwards (None: not checked)
    only: list = None
    # the folder is made read-only after the set-up, and korvel runs as an
    # unprivileged user: root writes into a read-only folder all the same
    read_only: bool = False
    # stdout need only begin with the banner and out (a help text whose lines
    # other tests hold)
    out_begins: bool = False
    # stdout begins with the banner (not under Quiet or PRINT)
    banner: bool = True
    # standard output goes here, not to the check: "/dev/full", or "a closed
    # pipe" (one whose reading end is closed before the run)
    stdout_to: str = None
    # on Windows: the fields that differ there, or why the row cannot apply
    windows: object = None


# How a read-only run drops root. The faked clock is handed on by env, so that
# setpriv itself runs unfaked: a preloaded setpriv would name the clock's
# semaphore as root, and korvel as nobody could not open it.
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env"]


def windows_case(case):
    """The row as KORVEL.EXE must pass it: its own fields, and the text streams'
    line ends as CR LF, the banner's too."""
    case = dataclasses.replace(case, **(case.windows or {}))
    out = BANNER + case.out if case.banner else case.out
    return dataclasses.replace(case, out=out.replace(b"\n", b"\r\n"),
                               err=case.err.replace(b"\n", b"\r\n"))


def run_case(program, case):
    with tempfile.TemporaryDirectory(prefix="korvel-cli-") as folder, \
            tempfile.TemporaryDirectory(prefix="korvel-bin-") as bin_folder:
        for name, stamp in case.setup.items():
            path = os.path.join(folder, name)
            if stamp == "":
                os.mkdir(path)
            elif stamp.startswith("->"):
                os.symlink(stamp[2:], path)
            elif stamp == "old":
                with open(path, "wb") as f:
                    f.write(UNTOUCHED)
            else:
                open(path, "wb").close()
                subprocess.run(["touch", "-d", stamp, path], check=True,
                               env={"PATH": os.environ["PATH"], "TZ": TZ})
        korvel = program.path
        korvel_folder = os.path.dirname(korvel)
        as_nobody = case.read_only and os.geteuid() == 0
        if case.read_only:
            os.chmod(folder, 0o555)
        if as_nobody:
            # The build tree need not be open to nobody: a copy is.
            os.chmod(bin_folder, 0o755)
            shutil.copy(korvel, os.path.join(bin_folder, "korvel"))
            korvel_folder = bin_folder
        # Found through PATH, so that its name (argv[0]) is korvel. A faked
        # clock would shift the file times the program reads: they stay as
        # touch set them.
        env = {"PATH": korvel_folder + os.pathsep + os.environ["PATH"], "TZ": TZ}
        noon = datetime.datetime.combine(day(case.today), datetime.time(12))
        if program.windows:
            env = faked_clock_env(noon, wine_env(program.wine_prefix, env), fake_stat=False)
            if case.today != program.server_day:
                # One wineserver per faked day: the rows of a day run together.
                stop_server(program.wine_prefix)
                start_server(env)
                program.server_day = case.today
            command = ["wine", korvel]
        elif as_nobody:
            clock = faked_clock_env(noon, {}, fake_stat=False)
            command = AS_NOBODY + ["%s=%s" % item for item in clock.items()] + ["korvel"]
        else:
            env = faked_clock_env(noon, env, fake_stat=False)
            command = ["korvel"]
        for attempt in range(3):
            if case.stdout_to:
                result = run_to(case.stdout_to, command + case.args, case.stdin, folder, env)
            else:
                result = subprocess.run(command + case.args, input=case.stdin,
                                        capture_output=True, cwd=folder, env=env, timeout=60)
            # Now and then Wine does not start a program at all: status 1 and
            # not a byte on either stream, where KORVEL.EXE writes its banner
            # before anything else.
            if not (program.windows and result.returncode == 1 and not result.stdout
                    and not result.stderr):
                break
            print("Wine did not start %s (status 1, no output): once more" % case.name)
        os.chmod(folder, 0o700)  # so that the clean-up may empty it
        problems = []
        if result.returncode != case.status:
            problems.append("status %d, expected %d" % (result.returncode, case.status))
        out = case.out if program.windows or not case.banner else BANNER + case.out
        shown = result.stdout[:len(out)] if case.out_begins else result.stdout
        if shown != out and not case.stdout_to:
            problems.append("stdout %r\n   expected %r" % (result.stdout, out))
        if result.stderr != case.err:
            problems.append("stderr %r\n   expected %r" % (result.stderr, case.err))
        for name, expected in case.files.items():
            path = os.path.join(folder, name)
            actual = None
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    actual = f.read()
            if actual != expected:
                problems.append("%s holds %r, expected %r" % (name, actual, expected))
        if case.only is not None and sorted(os.listdir(folder)) != sorted(case.only):
            problems.append("folder holds %s, expected %s" % (sorted(os.listdir(folder)),
                                                              sorted(case.only)))
        return problems


def run_to(target, command, stdin, folder, env):
    """A run whose standard output goes to target (Case.stdout_to), as a
    CompletedProcess with no standard output of its own."""
    if target == "a closed pipe":
        read_end, write_end = os.pipe()
        os.close(read_end)
        out = write_end
    else:
        out = os.open(target, os.O_WRONLY)
    try:
        result = subprocess.run(command, input=stdin, stdout=out, stderr=subprocess.PIPE,
                                cwd=folder, env=env, timeout=60)
    finally:
        os.close(out)
    result.stdout = b""
    return result


def stored(name, today, args, *pairs, **fields):
    """A run that ends with status 0 and today.bat holding the pairs."""
    return Case(name, today, args + ["ENV", "3"], 0, files={"today.bat": set_lines(*pairs)},
                **fields)


def option_help_problems(usage, lines):
    """The help's lines after the usage text against the options the usage text
    shows: one line each, in their order, the keyword as shown, a tab and a
    meaning; then the ERRORLEVEL rule. The rule is checked on texts whose answer
    is known first, so that it cannot pass everything."""
    def problems_of(usage, lines):
        shown = re.findall(r"\[([A-Z]+)[ \]]", usage.decode())
        rows = lines.decode().split("\n")[:-1]
        found = []
        if len(rows) != len(shown) + 1:
            found.append("%d lines for %d options and the ERRORLEVEL rule"
                         % (len(rows), len(shown)))
        for keyword, row in zip(shown, rows):
            name, tab, meaning = row.partition("\t")
            if name != keyword or not meaning.strip():
                found.append("%r is not %s, a tab and its meaning" % (row, keyword))
        if not rows or not re.fullmatch(r"ERRORLEVEL 0: \S.*", rows[-1]):
            found.append("the last line %r is no ERRORLEVEL rule" % rows[-1:])
        return found
    sample = b"Usage: p <v> [DIF <d>] +\n\t[C]\n"
    known = ((b"DIF\tdays\nC\tconfirm\nERRORLEVEL 0: stored\n", True),
             (b"DIF\tdays\nERRORLEVEL 0: stored\n", False),
             (b"C\tconfirm\nDIF\tdays\nERRORLEVEL 0: stored\n", False),
             (b"DIF\t\nC\tconfirm\nERRORLEVEL 0: stored\n", False),
             (b"DIF\tdays\nC\tconfirm\nexit status 0\n", False))
    found = ["the rule takes %r for %s" % (text, "bad" if ok else "good")
             for text, ok in known if (not problems_of(sample, text)) != ok]
    return found + problems_of(usage, lines)


def run_cases(program, help_lines):
    """help_lines: what the help shows after the usage text, before the manual
    line."""
    usage = program.usage
    cases = []

    # the worked example
    cases.append(stored("worked example", "1991-06-05", ["today", "DOW", "mon", "SVAR", "7", "Y"],
                        ("TODAY", "910603"), ("TODAY2", "910610")))

    # the weekday move, for every weekday, from days around the week, month,
    # year and leap-day ends
    for today_text in ["2024-03-03", "2024-03-04", "2024-03-31", "2024-04-01", "2023-12-31",
                       "2024-01-01", "2024-02-29", "2000-03-01", "1999-12-31"]:
        today = day(today_text)
        for index, dow in enumerate(WEEKDAYS):
            target = today - datetime.timedelta(days=(weekday(today) - index) % 7)
            cases.append(stored("DOW %s on %s" % (dow[:3], today_text), today_text,
                                ["today", "DOW", dow[:3].lower(), "Y"], ("TODAY", yymmdd(target))))
    # the move first, then the offset
    cases.append(stored("Monday, DOW FRI DIF -1", "2024-03-04", ["today", "DOW", "FRI", "DIF", "-1"],
                        ("TODAY", "0229")))

    # offsets, widened with their sign
    base = day("1991-06-05")
    for offset in [1, -1, 27, -5, 365, -366, 32767, -32768]:
        cases.append(stored("DIF %d" % offset, "1991-06-05", ["today", "DIF", str(offset), "Y"],
                            ("TODAY", yymmdd(base + datetime.timedelta(days=offset)))))
    for text in ["0x7FFF", "-0x8000", "-32768"]:
        offset = int(text, 0)
        cases.append(stored("DIF %s" % text, "1991-06-05", ["today", "DIF", text, "Y"],
                            ("TODAY", yymmdd(base + datetime.timedelta(days=offset)))))
    for offset in [1, -1, 7, 400]:
        cases.append(stored("SVAR %d" % offset, "1991-12-31", ["today", "SVAR", str(offset), "Y"],
                            ("TODAY", "911231"),
                            ("TODAY2", yymmdd(day("1991-12-31") + datetime.timedelta(days=offset)))))
    cases.append(stored("SVAR 0 stores no second", "1991-06-05", ["today", "SVAR", "0"],
                        ("TODAY", "0605")))

    # value forms
    cases.append(stored("MMDD", "2000-01-01", ["today"], ("TODAY", "0101")))
    cases.append(stored("YYMMDD in 2000", "2000-01-01", ["today", "Y"], ("TODAY", "000101")))
    for today_text in ["2024-03-03", "2024-03-06", "2024-03-09"]:
        cases.append(stored("WD on %s" % today_text, today_text, ["today", "WD"],
                            ("TODAY", WEEKDAYS[weekday(day(today_text))])))
    cases.append(stored("WD Y SVAR", "1991-06-05", ["today", "WD", "Y", "SVAR", "1"],
                        ("TODAY", "WEDNESDAY"), ("TODAY2", "910606")))
    cases.append(Case("file named as typed", "1991-06-05", ["ToDay", "ENV", "3", "SVAR", "1"], 0,
                      files={"ToDay.bat": set_lines(("TODAY", "0605"), ("TODAY2", "0606"))},
                      only=["ToDay.bat"]))
    cases.append(stored("abbreviations in any case", "1991-06-05",
                        ["today", "dif", "1", "svar=2", "y", "DOW=WEDNESDAY"],
                        ("TODAY", "910606"), ("TODAY2", "910608")))
    cases.append(stored("existing batch file emptied", "1991-06-05", ["today"], ("TODAY", "0605"),
                        setup={"today.bat": "old"}))

    # FMT: the picture's digits, each token from Python's calendar, on the days
    # where a token turns (ISO weeks of 53, the days around New Year, day 366,
    # 1 March of years divisible by 100 and 400)
    for today_text in ["2020-12-31", "2021-01-03", "2025-12-29", "2026-12-31", "2027-01-01",
                       "2027-01-04", "2032-12-31", "2024-12-31", "2100-03-01", "2000-03-01",
                       "2000-02-29", "1999-12-31"]:
        for picture in ["YYYYMMDD", "YYYY-MM-DD", "DD.MM.YYYY", "MM/DD/YY", "GGGG-WW", "YYYY-JJJ",
                        "YY_MM_DD:0"]:
            cases.append(stored("FMT %s on %s" % (picture, today_text), today_text,
                                ["today", "FMT", picture],
                                ("TODAY", expect.picture_digits(day(today_text), picture))))
    cases.append(stored("FMT in small letters, after =", "2026-12-29", ["today", "fmt=gggg-ww"],
                        ("TODAY", "2026-53")))
    cases.append(stored("FMT with SVAR, DIF and Y", "2026-12-22",
                        ["today", "FMT", "YYYY-MM-DD", "SVAR", "14", "DIF", "-1", "Y"],
                        ("TODAY", "2026-12-21"), ("TODAY2", "2027-01-04")))
    cases.append(stored("FMT with WD: NAME2 only", "2026-12-22",
                        ["today", "WD", "FMT", "GGGG-WW", "SVAR", "7"],
                        ("TODAY", "TUESDAY"), ("TODAY2", "2026-53")))
    cases.append(stored("FMT with DOW", "2027-01-01", ["today", "DOW", "MON", "FMT", "GGGG-WW"],
                        ("TODAY", "2026-53")))
    cases.append(stored("FMT with FILE", "2026-12-22",
                        ["today", "FILE", "stamp.txt", "FMT", "YYYYMMDD"],
                        ("TODAYF", "SAME"), ("TODAY", "20261222"),
                        setup={"stamp.txt": "2026-12-22 07:00"}))
    for picture in ["", "YYY", "DDD", "Y", "M", "D", "J", "W", "G", "JJ", "GG", "YYYYY", "%Y",
                    "YYYY+MM", "YYYY MM", "DATE", "x" * 10, "Y" * 34, "YYYY-MM-DD-" + "0" * 22]:
        cases.append(Case("FMT %r refused" % picture, "1991-06-05",
                          ["today", "ENV", "3", "FMT", picture], 20,
                          err=program.diagnostic(b"invalid picture '%s' for FMT\n" % picture.encode())
                          + usage, files={"today.bat": UNTOUCHED}, setup={"today.bat": "old"},
                          only=["today.bat"]))
    cases.append(stored("FMT of 32 characters", "1991-06-05",
                        ["today", "FMT", "YYYY-MM-DD-" + "0" * 21],
                        ("TODAY", "1991-06-05-" + "0" * 21)))

    # file age by whole days of the file's local date
    for stamp, word in [("1991-06-05 00:00:01", "SAME"), ("1991-06-05 23:59:59", "SAME"),
                        ("1991-06-06 00:00:00", "NEWER"), ("1991-06-04 23:59:59", "OLDER"),
                        ("1975-01-01 12:00", "OLDER"), ("2200-01-01 12:00", "NEWER")]:
        cases.append(stored("file of %s" % stamp, "1991-06-05", ["today", "FILE", "stamp.txt"],
                            ("TODAYF", word), ("TODAY", "0605"), setup={"stamp.txt": stamp}))
    # the last year of a DOS stamp keeps its days: only a time after 2107
    # becomes 31 December 2107
    for stamp, word in [("2107-12-30 12:00", "OLDER"), ("2107-12-31 00:00:01", "SAME"),
                        ("2108-01-01 12:00", "SAME")]:
        cases.append(stored("file of %s on the last DOS day" % stamp, "2107-12-31",
                            ["today", "FILE", "stamp.txt"], ("TODAYF", word), ("TODAY", "1231"),
                            setup={"stamp.txt": stamp}))
    cases.append(stored("file age with the final date", "1991-06-05",
                        ["today", "FILE", "stamp.txt", "DIF", "2", "SVAR", "1"],
                        ("TODAYF", "SAME"), ("TODAY", "0607"), ("TODAY2", "0608"),
                        setup={"stamp.txt": "1991-06-07 08:00"}))
    cases.append(stored("FILE NOFILE compares nothing", "1991-06-05", ["today", "FILE", "NOFILE"],
                        ("TODAY", "0605"), setup={"NOFILE": "1991-06-05 08:00"}))
    cases.append(Case("missing file", "1991-06-05", ["today", "ENV", "3", "FILE", "nosuch.txt"], 15,
                      out=b"Error opening file: nosuch.txt\n", files={"today.bat": b""}))
    cases.append(Case("directory as file", "1991-06-05", ["today", "ENV", "3", "FILE", "sub"], 15,
                      out=b"Error opening file: sub\n", files={"today.bat": b""}, setup={"sub": ""}))

    # help: a first argument that is exactly one of the forms; all on
    # standard output, status 0, nothing made. Windows has only /? and -?, as
    # DOS: there the Linux forms are names that begin with '-'.
    help_text = usage + help_lines + program.manual_line
    def a_name(text):
        """On Windows a Linux help form is a name that begins with '-', which is
        a mistyped option."""
        return {"status": 20, "out": b"", "err": program.diagnostic(
            b"invalid variable name '" + text + b"'\n") + program.diagnostic(
            b"VARiable required\n") + usage}
    for args in [["--help"], ["/?"], ["-?"], ["-?", "today", "ENV", "3"]]:
        cases.append(Case("help %s" % " ".join(args), "1991-06-05", args, 0, out=help_text,
                          only=[], windows=a_name(b"--help") if args[0] == "--help" else None))
    cases.append(Case("version", "1991-06-05", ["--version"], 0, only=[],
                      windows=a_name(b"--version")))
    # a longer form, or any other name that begins with '-', is a mistyped option
    for args in (["--help-me", "ENV", "3"], ["-h"], ["-h", "ENV", "3"], ["VAR=-x", "ENV", "3"]):
        text = args[0].partition("=")[2] or args[0]
        cases.append(Case("a '-' name: %s" % " ".join(args), "1991-06-05", args, 20,
                          err=program.diagnostic(b"invalid variable name '" + text.encode() + b"'\n")
                          + program.diagnostic(b"VARiable required\n") + usage, only=[]))
    cases.append(Case("a '-' after the first byte", "1991-06-05", ["to-day", "ENV", "3"], 0,
                      files={"to-day.bat": set_lines(("TO-DAY", "0605"))}, only=["to-day.bat"]))
    cases.append(Case("help not first", "1991-06-05", ["today", "--help"], 20,
                      err=program.diagnostic(b"too many arguments\n") + usage, only=[]))

    # argument errors: usage, status 20, nothing made
    for name, args, err in [
        ("no arguments", [], b"VARiable required\n"),
        ("bad integer", ["today", "DIF", "abc"], b"invalid integer argument 'abc' for DIFference\n"),
        ("missing value", ["today", "ENV"], b"missing argument for ENVtype\n"),
        ("bad Boolean", ["today", "Y=of"], b"invalid Boolean argument 'of' for Yflag\n"),
        ("two names", ["today", "ARGS", "x"], b"too many arguments\n"),
    ]:
        cases.append(Case(name, "1991-06-05", args, 20, err=program.diagnostic(err) + usage,
                          only=[]))
    # (the first refused character is named where it can be shown)
    refused = "\\/:=<>|%\" *?&^()!';$`"
    for text in ["", "a\\b", "../x", "/tmp/x", "c:x", "a=b", "a b", "a\tb", "a\x01", "a\x7f", "a<b",
                 "a>b", "a|b", "%PATH%", 'a"b', "a*", "a?", "n" * 65]:
        shown = next((c for c in text if c in refused), None) if len(text) <= 64 else None
        why = (b": '%s' is not allowed" % shown.encode()) if shown else b""
        cases.append(Case("invalid name %r" % text, "1991-06-05", [text, "ENV", "3"], 20,
                          err=program.diagnostic(b"invalid variable name '%s'%s\n"
                                                 % (text.encode(), why))
                          + program.diagnostic(b"VARiable required\n") + usage, only=[]))
    # names holding a character that a set line, cmd.exe or a POSIX shell's
    # assignment reads as more than a letter: the message names it
    for c in "&^()!';$`":
        text = "a%sb" % c
        cases.append(Case("shell character %r" % c, "1991-06-05", [text, "ENV", "3"], 20,
                          err=program.diagnostic(b"invalid variable name '%s': '%s' is not allowed\n"
                                                 % (text.encode(), c.encode()))
                          + program.diagnostic(b"VARiable required\n") + usage, only=[]))
    cases.append(Case("letters, digits and _ - . # @", "1991-06-05", ["a_b-c.d#e@f9", "ENV", "3"],
                      0, files={"a_b-c.d#e@f9.bat": set_lines(("A_B-C.D#E@F9", "0605"))},
                      only=["a_b-c.d#e@f9.bat"]))

    # numbers outside 16 bits: refused with the option, the text and the range,
    # before any file is made; the scan goes on
    def out_of_range(text, keyword):
        return program.diagnostic(b"integer argument '%s' for %s outside -32768..32767\n"
                                  % (text.encode(), keyword.encode()))
    for args, refused in [
        (["DIF", "32768"], [("32768", "DIFference")]),
        (["DIF", "-32769"], [("-32769", "DIFference")]),
        (["DIF=0x8000"], [("0x8000", "DIFference")]),
        (["DIF", "99999999999"], [("99999999999", "DIFference")]),
        (["SVAR", "99999999999"], [("99999999999", "SVAR")]),
        (["SVAR", "65535", "DIF", "-65536"], [("65535", "SVAR"), ("-65536", "DIFference")]),
        (["ENV", "65539"], [("65539", "ENVtype")]),
    ]:
        cases.append(Case("out of range: %s" % " ".join(args), "1991-06-05", ["today"] + args, 20,
                          err=b"".join(out_of_range(*r) for r in refused) + usage,
                          files={"today.bat": UNTOUCHED}, setup={"today.bat": "old"},
                          only=["today.bat"]))

    cases.append(Case("64 characters", "1991-06-05", ["n" * 64, "ENV", "3"], 0,
                      files={"n" * 64 + ".bat": set_lines(("N" * 64, "0605"))}))

    # ENVtype: range first, then the lack of DOS memory; no file touched
    for value in ["0", "4", "-1", "-32768", "0x7FFF"]:
        cases.append(Case("ENV %s" % value, "1991-06-05", ["today", "ENV", value, "DOW", "x"], 25,
                          out=BAD_ENVTYPE, files={"today.bat": UNTOUCHED},
                          setup={"today.bat": "old"}, only=["today.bat"]))
    for args in [["today"], ["today", "ENV", "1"], ["today", "ENV", "2", "DOW", "x"]]:
        cases.append(Case("no DOS memory: %s" % " ".join(args), "1991-06-05", args, 3,
                          err=program.no_dos_memory, files={"today.bat": UNTOUCHED},
                          setup={"today.bat": "old"}, only=["today.bat"]))

    # a bad DOW leaves an empty batch file
    for dow in ["mo", "", "notdow", "xyz"]:
        cases.append(Case("DOW %r" % dow, "1991-06-05", ["today", "ENV", "3", "DOW", dow], 2,
                          err=BAD_DOW, files={"today.bat": b""}, setup={"today.bat": "old"}))

    # a batch file that cannot be made or written
    def cannot(reason):
        """The message with the system's reason (the C library's text)."""
        return b"Cannot write batch file today.bat: " + reason + b"\n"
    cases.append(Case("directory named today.bat", "1991-06-05", ["today", "ENV", "3"], 16,
                      err=cannot(b"Is a directory"), setup={"today.bat": ""},
                      windows={"err": cannot(b"Permission denied")}))
    cases.append(Case("link into no folder", "1991-06-05", ["today", "ENV", "3"], 16,
                      err=cannot(b"No such file or directory"),
                      setup={"today.bat": "->no/such/folder/x"}))
    cases.append(Case("full device", "1991-06-05", ["today", "ENV", "3", "SVAR", "1"], 16,
                      err=cannot(b"No space left on device"), setup={"today.bat": "->/dev/full"},
                      windows="Windows has no /dev/full, and Wine reports writes to it as done"))
    cases.append(Case("read-only folder", "1991-06-05", ["today", "ENV", "3"], 16,
                      err=cannot(b"Permission denied"),
                      only=[], read_only=True,
                      windows="a Windows folder has no such right, and Wine runs no prefix of "
                      "another user"))

    # PRINT: the NAME=value lines alone on standard output, in the order of
    # storing, and nothing stored or created; ENVtype is not looked at
    def printed(name, args, out, **fields):
        fields.setdefault("only", [])
        return Case(name, "1991-06-05", args, 0, out=out, banner=False, **fields)
    cases.append(printed("PRINT", ["today", "PRINT"], b"TODAY=0605\n"))
    cases.append(printed("PRINT every variable", ["today", "PRINT", "Y", "SVAR", "1", "FILE",
                                                  "stamp.txt"],
                         b"TODAYF=OLDER\nTODAY=910605\nTODAY2=910606\n",
                         setup={"stamp.txt": "1991-06-04 08:00"}, only=["stamp.txt"]))
    cases.append(printed("PRINT WD", ["day", "WD", "PRINT"], b"DAY=WEDNESDAY\n"))
    for envtype in ["1", "2", "3", "9"]:  # no status 3 or 25, no NAME.bat
        cases.append(printed("PRINT beside ENV %s" % envtype, ["today", "ENV", envtype, "PRINT"],
                             b"TODAY=0605\n"))
    cases.append(Case("PRINT=no is a run", "1991-06-05", ["today", "PRINT=no", "ENV", "3"], 0,
                      files={"today.bat": set_lines(("TODAY", "0605"))}))
    # ... and every message on standard error, whatever the status
    for args, status, err in [
        (["today", "PRINT", "FILE", "nosuch.txt"], 15, b"Error opening file: nosuch.txt\n"),
        (["today", "PRINT", "DOW", "xyz"], 2, BAD_DOW),
        (["today", "PRINT", "DIF", "abc"], 20,
         program.diagnostic(b"invalid integer argument 'abc' for DIFference\n") + usage),
        (["PRINT"], 20, program.diagnostic(b"VARiable required\n") + usage),
    ]:
        cases.append(Case("PRINT, status %d" % status, "1991-06-05", args, status, err=err,
                          banner=False, only=[]))
    # a write to standard output that fails is status 14, never 0
    def no_output(reason):
        return b"Cannot write to standard output: " + reason + b"\n"
    full = "Windows has no /dev/full, and Wine reports writes to it as done"
    for args in (["today", "PRINT"], ["today", "PRINT", "SVAR", "1"]):
        cases.append(Case("PRINT to /dev/full: %s" % " ".join(args), "1991-06-05", args, 14,
                          err=no_output(b"No space left on device"), banner=False, only=[],
                          stdout_to="/dev/full", windows=full))
        # (msvcrt names Windows' "no process at the other end" as EINVAL)
        cases.append(Case("PRINT to a closed pipe: %s" % " ".join(args), "1991-06-05", args, 14,
                          err=no_output(b"Broken pipe"), banner=False, only=[],
                          stdout_to="a closed pipe",
                          windows={"err": no_output(b"Invalid argument")}))
    # (the help's standard error is its standard output, so its message is lost too)
    for args, err in ((["--help"], b""), (["--version"], no_output(b"No space left on device"))):
        cases.append(Case("%s to /dev/full" % args[0], "1991-06-05", args, 14, err=err, only=[],
                          stdout_to="/dev/full", windows="no --help or --version on Windows"))
    cases.append(Case("/? to a closed pipe", "1991-06-05", ["/?"], 14, only=[],
                      stdout_to="a closed pipe"))

    # Quiet: no banner, and nothing else changes (messages stay where they go)
    cases.append(Case("Q", "1991-06-05", ["today", "Q", "ENV", "3"], 0, banner=False,
                      files={"today.bat": set_lines(("TODAY", "0605"))}))
    cases.append(Case("quiet", "1991-06-05", ["today", "ENV", "3", "quiet"], 0, banner=False,
                      files={"today.bat": set_lines(("TODAY", "0605"))}))
    cases.append(Case("Q=no", "1991-06-05", ["today", "Q=no", "ENV", "3"], 0,
                      files={"today.bat": set_lines(("TODAY", "0605"))}))
    cases.append(Case("Q keeps a message on standard output", "1991-06-05",
                      ["today", "Q", "ENV", "3", "FILE", "nosuch.txt"], 15, banner=False,
                      out=b"Error opening file: nosuch.txt\n", files={"today.bat": b""}))
    cases.append(Case("Q after an argument error", "1991-06-05",
                      ["today", "ENV", "3", "DIF", "abc", "Q"], 20, banner=False,
                      err=program.diagnostic(b"invalid integer argument 'abc' for DIFference\n")
                      + usage, only=[]))
    cases.append(Case("Q as DOW's value is no keyword", "1991-06-05",
                      ["today", "ENV", "3", "DOW", "Q"], 2, err=BAD_DOW, files={"today.bat": b""}))
    return cases


def dialogue(name, stdin, screens, status, batch, args):
    """A run with Cflag on 5 June 1991; args[0] is the variable, stamp a file of
    29 February 1992."""
    return Case(name, "1991-06-05", args, status, out="".join(screens).encode(),
                files={args[0] + ".bat": batch}, stdin=stdin,
                setup={"stamp": "1992-02-29 10:00"})


PICK = "If you wish to pick another date, press N.\n"
STOP = "Any other key will cause this program to stop.\n"
ENTRY = ("Please enter the date for which you wish to use data\n"
         "in the format:\n\n  mm/dd/yyyy     example: 12/31/1988\n\n")


def first(text, name="TODAY"):
    return ("\n\n%s will be set for %s.\n\n" % (name, text) +
            "If you wish to continue using this date, press Y. \n" + PICK + STOP)


def second(text):
    return ("\nYou pressed Y to use the data for\n\n %s \n\nPlease confirm by pressing Y again.\n"
            % text + PICK + STOP)


def dialogue_cases():
    cases = []
    shown = day("1991-06-10")  # 5 June and DIF 5
    s = long_date(shown)
    with_offset = ["today", "C", "DIF", "5", "ENV", "3"]

    def typed(text):
        return long_date(day(text))

    cases.append(dialogue("Y Y keeps the offset", b"YY", [first(s), second(s)], 0,
                          set_lines(("TODAY", mmdd(shown))), with_offset))
    cases.append(dialogue("y y", b"yy", [first(s), second(s)], 0,
                          set_lines(("TODAY", mmdd(shown))), with_offset))
    t = typed("1992-02-29")
    cases.append(dialogue("N, date, Y Y: stored as typed", b"N2/29/1992\nYY",
                          [first(s), ENTRY, first(t), second(t)], 0,
                          set_lines(("TODAYF", "SAME"), ("TODAY", "0229"), ("TODAY2", "0301")),
                          with_offset + ["SVAR", "1", "FILE", "stamp"]))
    t = typed("1988-12-31")
    cases.append(dialogue("y, n, date, Y, Y", b"yn12/31/1988\nYY",
                          [first(s), second(s), ENTRY, first(t), second(t)], 0,
                          set_lines(("TODAY", "881231")), with_offset + ["Y"]))
    cases.append(dialogue("other key stops", b"x", [first(s)], 5, b"", with_offset))
    cases.append(dialogue("Y then other key stops", b"Yq", [first(s), second(s)], 5, b"",
                          with_offset))
    cases.append(dialogue("end of input stops", b"", [first(s)], 5, b"", with_offset))
    cases.append(dialogue("end of input after a date", b"N2/29/1992\n",
                          [first(s), ENTRY, first(typed("1992-02-29"))], 5, b"", with_offset))
    t = "Sunday December 31, 0000"
    cases.append(dialogue("12/31 is year 0", b"N12/31\nYY", [first(s), ENTRY, first(t), second(t)],
                          0, set_lines(("TODAY", "001231")), with_offset + ["Y"]))
    t = typed("1991-03-02")
    cases.append(dialogue("2/30/1991 is 2 March", b"N2/30/1991\nYY",
                          [first(s), ENTRY, first(t), second(t)], 0, set_lines(("TODAY", "0302")),
                          with_offset))
    t = "Friday December 31, 0088"
    cases.append(dialogue("two-digit year", b"N12/31/88\nYY", [first(s), ENTRY, first(t), second(t)],
                          0, set_lines(("TODAY", "881231")), with_offset + ["Y"]))
    a, b, c = typed("2000-01-01"), typed("2002-02-02"), typed("2003-03-03")
    cases.append(dialogue("re-entry several times", b"N1/1/2000\nN2/2/2002 and more\nYN3/3/2003\nYY",
                          [first(s), ENTRY, first(a), ENTRY, first(b), second(b), ENTRY, first(c),
                           second(c)], 0, set_lines(("TODAY", "030303")), with_offset + ["Y"]))
    # the date shown after the move and the offset; WD shows the typed day's name
    t = typed("1992-02-29")
    cases.append(dialogue("WD of a typed date", b"N2/29/1992\nYY",
                          [first(long_date(day("1991-06-04")), "MON"), ENTRY, first(t, "MON"),
                           second(t)], 0, set_lines(("MON", "SATURDAY")),
                          ["mon", "C", "DOW", "MON", "DIF", "1", "WD", "ENV", "3"]))

    # PRINT: the questions on standard error, the value alone on standard output
    t = typed("1992-02-29")
    for keys, screens, out, status in [
        (b"YY", [first(s), second(s)], b"TODAY=0610\n", 0),
        (b"N2/29/1992\nYY", [first(s), ENTRY, first(t), second(t)], b"TODAY=0229\n", 0),
        (b"x", [first(s)], b"", 5),
    ]:
        cases.append(Case("PRINT with C: %r" % keys, "1991-06-05", with_offset[:-2] + ["PRINT"],
                          status, out=out, err="".join(screens).encode(), stdin=keys,
                          banner=False, only=[]))
    return cases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("group", choices=["run", "dialogue", "all"])
    parser.add_argument("--wine", metavar="PREFIX", help="run the program, KORVEL.EXE, under Wine")
    parser.add_argument("--usage-from", metavar="KORVEL",
                        help="the korvel whose usage text KORVEL.EXE must show")
    options = parser.parse_args()
    path = os.path.abspath(options.program)
    if options.wine:
        program = Program(path, windows_path(path), wine_prefix=options.wine)
        usage_source = os.path.abspath(options.usage_from)
    else:
        program = Program(path, "korvel")
        usage_source = path
    # The usage text's bytes are the Linux build's for the same name (the
    # front unit tests fix them).
    program.usage = usage_text(usage_source, program.name)
    cases = []
    help_problems = []
    if options.group in ("run", "all"):
        # The help's option lines are the front's own, the same in every build.
        help_lines = option_help(usage_source)
        help_problems = option_help_problems(usage_text(usage_source, "korvel"), help_lines)
        for p in help_problems:
            print("FAIL the help's option lines: " + p)
        cases += run_cases(program, help_lines)
    if options.group in ("dialogue", "all"):
        cases += dialogue_cases()
    if program.windows:
        skipped = [c for c in cases if isinstance(c.windows, str)]
        for case in skipped:
            print("not on Windows: %s (%s)" % (case.name, case.windows))
        cases = sorted((windows_case(c) for c in cases if c not in skipped),
                       key=lambda c: c.today)
    failed = 0
    for case in cases:
        problems = run_case(program, case)
        if problems:
            failed += 1
            print("FAIL %s: on %s, korvel %s, stdin %r, set-up %s" %
                  (case.name, case.today, case.args, case.stdin, case.setup))
            for p in problems:
                print("   " + p)
    if program.windows:
        stop_server(program.wine_prefix)
    print("%d of %d cases passed" % (len(cases) - failed, len(cases)))
    return 1 if failed or help_problems else 0


if __name__ == "__main__":
    sys.exit(main())
