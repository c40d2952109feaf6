"""The command line as a batch file writes it: keyword forms that work, and the
errors a batch file sees through its exit status and standard output."""

import datetime

import expect
from dosrun import (LONG_TAIL_LAUNCHER, Session, assembled, dos_faults, low_memory_launcher,
                    screen_usage)

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
DAY = datetime.timedelta(days=1)

ENVTYPE_MESSAGE = b"ENVtype must be 1,2, or 3"  # no line end
DOW_MESSAGE = "DOW value must be SUN,MON,TUE,WED,THU,FRI,SAT"  # no line end


def cannot_write(name, reason):
    """The message of a batch file that cannot be written, with the reason."""
    return "Cannot write batch file %s.bat: %s\n" % (name, reason)


def diagnostics(*messages):
    """An argument error's standard error: the messages, then the usage text,
    which sessions() gets from the build (screen_usage)."""
    return lambda usage: "".join("C:\\KORVEL.COM: %s\n" % m for m in messages) + usage


def out_of_range(text, keyword):
    return "integer argument '%s' for %s outside -32768..32767" % (text, keyword)


def on_screen(text):
    """The text as the 80-column screen shows it: a longer line goes on in the
    next row, and one that fills a row to its end leaves the cursor on the next,
    where its line end then makes an empty row. The screen's reader drops the
    blanks at a row's end."""
    rows = []
    lines = text.split("\n")
    for n, line in enumerate(lines):
        rows += [line[i:i + 80].rstrip(" ") for i in range(0, max(len(line), 1), 80)]
        if line and len(line) % 80 == 0 and n < len(lines) - 1:
            rows.append("")
    return "\n".join(rows)


# (arguments, status, standard output after the banner, standard error, or
# diagnostics() of the usage text); nothing is stored.
FAILURES = tuple([
    # argument errors: the diagnostics and the usage text go to standard error
    ("", 20, b"", diagnostics("VARiable required")),
    ("D DIF abc", 20, b"", diagnostics("invalid integer argument 'abc' for DIFference")),
    ("D DIF", 20, b"", diagnostics("missing argument for DIFference")),
    ("D DIF 08", 20, b"", diagnostics("invalid integer argument '08' for DIFference")),
    ("D SVAR=1x", 20, b"", diagnostics("invalid integer argument '1x' for SVAR")),
    ("D EXTRA", 20, b"", diagnostics("too many arguments")),
    ("D C=Maybe", 20, b"", diagnostics("invalid Boolean argument 'maybe' for Cflag")),
    ("D ARGS=x", 20, b"", diagnostics()),
    # a name that begins with '-' is a mistyped option
    ("-H", 20, b"", diagnostics("invalid variable name '-H'", "VARiable required")),
    ("-H ENV 3", 20, b"", diagnostics("invalid variable name '-H'", "VARiable required")),
    ("D VARI", 20, b"", diagnostics("too many arguments")),  # neither VAR nor VARIABLE
    ("ARGS D DIF 1", 20, b"", diagnostics("too many arguments", "too many arguments")),
    ("D DIF x SVAR y", 20, b"", diagnostics("invalid integer argument 'x' for DIFference",
                                            "invalid integer argument 'y' for SVAR")),
    # a number beyond 32 bits with more after it: invalid, and no system error line
    ("D DIF 99999999999x", 20, b"",
     diagnostics("invalid integer argument '99999999999x' for DIFference")),
    # numbers outside the options' 16 bits are refused with the range, the scan goes on
    ("D DIF 32768", 20, b"", diagnostics(out_of_range("32768", "DIFference"))),
    ("D DIF 65535", 20, b"", diagnostics(out_of_range("65535", "DIFference"))),
    ("D DIF=-0x8001", 20, b"", diagnostics(out_of_range("-0x8001", "DIFference"))),
    ("D SVAR 99999999999 DIF -32769", 20, b"",
     diagnostics(out_of_range("99999999999", "SVAR"), out_of_range("-32769", "DIFference"))),
    ("D ENV 65537", 20, b"", diagnostics(out_of_range("65537", "ENVtype"))),
    # a name with a character that a set line or a shell reads as more than a letter
    ] + [("A%sB ENV 3" % c, 20, b"", diagnostics("invalid variable name 'A%sB': '%s' is not allowed"
                                                % (c, c), "VARiable required"))
         for c in "&^()!';$`"] + [
    # ENVtype outside 1 to 3: the message goes to standard output
    ("D ENV 0", 25, ENVTYPE_MESSAGE, ""),
    ("D ENV 4", 25, ENVTYPE_MESSAGE, ""),
    ("D ENV=-1", 25, ENVTYPE_MESSAGE, ""),
    ("D ENVTYPE 0x10", 25, ENVTYPE_MESSAGE, ""),
    # DOW naming no weekday
    ("D DOW mo", 2, b"", DOW_MESSAGE),
    ("D DOW notdow", 2, b"", DOW_MESSAGE),
    ("D DOW XYZ", 2, b"", DOW_MESSAGE),
    ("D DOW=", 2, b"", DOW_MESSAGE),
])

# (step, DOS function that meets a critical error, arguments, status, standard
# output after the banner, standard error): KORVEL's own INT 24h handler
# answers Fail, so the step fails as it would for any other error. The shell's
# handler would ask "Abort, Retry, Fail?", and Abort ended the run with 0.
CRITICAL_ERRORS = (
    ("creating the batch file", 0x3C, "D ENV 3", 16, b"",
     cannot_write("D", "Input/output error")),
    ("opening FILEname", 0x3D, "D FILE AGE.TXT", 15, b"Error opening file: AGE.TXT\r\n", ""),
    ("reading FILEname's date", 0x57, "D FILE AGE.TXT", 17,
     b"Error reading date of file: AGE.TXT\r\n", ""),
)

# (what DOS meets, the defines of the stand-in that makes DOS refuse so, the
# reason in the message): DOS's answers that DOSBox does not give for a batch
# file of the current folder (tests/dos/programs/refuse.asm).
REFUSALS = (
    ("a missing folder", ("FUNCTION=3Ch", "ERROR=3"), "No such file or directory"),
    ("a read-only file, a folder of the name or a full root directory",
     ("FUNCTION=3Ch", "ERROR=5"), "Permission denied"),
    ("too many open files", ("FUNCTION=3Ch", "ERROR=4"), "Too many open files"),
    ("a sharing violation, which no text names", ("FUNCTION=3Ch", "ERROR=20h"), "Unknown error"),
    # DOSBox 0.74 reports a write to a full disk image as done, and -freesize
    # only changes the free space it reports
    ("a full disk, where the write is done short", ("FUNCTION=40h", "SHORT"),
     "No space left on device"),
    ("a write refused", ("FUNCTION=40h", "ERROR=5"), "Permission denied"),
    ("a close refused", ("FUNCTION=3Eh", "ERROR=6"), "Unknown error"),
)

# (paragraphs of the hole the launcher leaves, status): KORVEL.COM runs in one
# 64 KB segment, 1000h paragraphs from its PSP; DOS puts its environment copy
# (a few paragraphs) into the hole first and KORVEL's block after it.
LOW_MEMORY = (
    (0x0A00, 18),  # 40 KB
    (0x0FF0, 18),  # 256 bytes short of 64 KB, and the environment copy still to come
    (0x1040, 0),  # 64 KB and 1 KB, more than the environment copy takes
)
NO_MEMORY_MESSAGE = "Not enough memory to run KORVEL\n"

# (arguments, name, values): keyword forms a batch file may use.
FORMS = (
    ("d Dif=2 svar=1 y", "D", expect.values("D", TODAY + 2 * DAY, svar=1, y=True)),
    ("D DIFFERENCE 0x10", "D", expect.values("D", TODAY + 16 * DAY)),
    ("D DIF 010", "D", expect.values("D", TODAY + 8 * DAY)),  # octal
    ("D DIF=-0x1F", "D", expect.values("D", TODAY - 31 * DAY)),
    ("D DIF 0x7FFF Y", "D", expect.values("D", TODAY + 0x7FFF * DAY, y=True)),
    ("D DIF -32768 Y", "D", expect.values("D", TODAY - 32768 * DAY, y=True)),
    ("D C=no WD=off Y=yes", "D", expect.values("D", TODAY, y=True)),
    ("D WDFLAG YFLAG=n", "D", expect.values("D", TODAY, wd=True)),
    ("VARIABLE D SVAR -2", "D", expect.values("D", TODAY, svar=-2)),
    ("var=D", "D", expect.values("D", TODAY)),
    ("ARGS DOW", "DOW", expect.values("DOW", TODAY)),  # a keyword made a name
    ("D DIF 1 DIF 2", "D", expect.values("D", TODAY + 2 * DAY)),  # the last one counts
    ("D\tY\tDIF\t1", "D", expect.values("D", TODAY + DAY, y=True)),  # tabs between them
)


def critical_error(korvel, row, dos=None):
    """One session: the fault maker stays resident and fails every call of its
    function, under the DOS version that VER SET makes it, or DOSBox's own.
    Nothing is stored, no file is left, and the shell's handlers are back
    after the run."""
    step, function, args, status, stdout, stderr = row
    title = "critical error " + step
    if dos:
        title += " under DOS %d.%02d" % dos
    s = Session(title, NOON, korvel)
    b = s.main
    s.fixture("AGE.TXT", b"x\r\n", NOON)
    if dos:
        b.line("ver set %d %d" % dos)
        ver = b.run_program("ver", "the DOS version set")
        s.expect_true(ver, "DOSBox reports DOS %d.%02d" % dos,
                      lambda o: ("Reported DOS version %d.%02d." % dos) in (o.text(ver.stdout_file)
                                                                           or ""),
                      shown=lambda o: o.text(ver.stdout_file))
    vectors_back = b.resident_faults(dos_faults(fail_on=function))
    run = b.korvel_stores(args, "D", {}, title, status=status, stdout=stdout, stderr=stderr)
    s.expect_file(run, "D.BAT", None)
    vectors_back(run)
    return s


def sessions(korvel):
    s = Session("command line", NOON, korvel)
    b = s.main
    usage = screen_usage(korvel)
    for args, status, stdout, stderr in FAILURES:
        if callable(stderr):
            stderr = on_screen(stderr(usage))
        b.korvel_stores(args, "D", {}, status=status, stdout=stdout, stderr=stderr)
    # None of them wrote a batch file (ENVtype 0 and 4 included).
    s.expect_file("the failed runs", "D.BAT", None)
    # A command tail whose length byte says more than the PSP holds, with no
    # carriage return: only the 127 bytes of the PSP are read (once the bytes
    # after the PSP, KORVEL's own code, were read as part of the name).
    s.fixture("LONGTAIL.COM", LONG_TAIL_LAUNCHER)
    run = b.korvel("", "a tail of length FFh without a carriage return", screen=True,
                   via="LONGTAIL")
    run.expect(status=20, stdout=b"", stderr=on_screen(diagnostics(
        "invalid variable name '%s'" % ("X" * 127), "VARiable required")(usage)))
    # A name that cannot name a batch file in the current folder is refused.
    b.korvel_stores("NODIR\\X ENV 3", "NODIR\\X", {}, status=20)
    for args, name, stored in FORMS:
        b.korvel_stores(args, name, stored)

    # Errors that come before the batch file is opened leave an old one alone;
    # a bad DOW comes after, and leaves it empty.
    old = b"set KEPT=1\r\n"
    for name, args, status in (("K1", "DIF x", 20), ("K2", "DOW mo", 2)):
        s.fixture(name + ".BAT", old)
        run = b.korvel("%s ENV 3 %s" % (name, args), "ENVtype 3, %s" % args)
        run.expect(status=status, stdout=b"")
        s.expect_file(run, name + ".BAT", old if status == 20 else b"")

    # A batch file that cannot be created: a folder holds its name. DOSBox
    # answers 2 (file not found), where MS-DOS answers 5 (access denied,
    # REFUSALS).
    s.fixture("BLOCKED.BAT", None)
    b.korvel_stores("blocked ENV 3", "BLOCKED", {}, "batch file name taken by a folder",
                    status=16, stderr=cannot_write("blocked", "No such file or directory"))

    # Regression: DOS opens the device for CON.BAT, NUL.BAT, LPT1.BAT; the set
    # line went to the screen or nowhere and the run still ended with 0.
    for device in ("con", "NUL", "Lpt1"):
        b.korvel_stores(device + " ENV 3", device.upper(), {},
                        "batch file name that DOS takes for a device", status=16,
                        stderr=cannot_write(device, "Is a device, not a file"))
    out = [s]

    # One session each, with the stand-in resident.
    for what, defines, reason in REFUSALS:
        s = Session("batch file refused: " + what, NOON, korvel)
        b = s.main
        s.fixture("REFUSE.COM", assembled("refuse", *defines))
        b.run_program("REFUSE", "the refusal made resident")
        run = b.korvel_stores("D ENV 3", "D", {}, what, status=16,
                              stderr=cannot_write("D", reason))
        if "FUNCTION=3Ch" in defines:
            s.expect_file(run, "D.BAT", None)
        out.append(s)

    out += [critical_error(korvel, row) for row in CRITICAL_ERRORS]
    # DOS 3.00, the first DOS that knows Fail, as DOSBox's VER SET reports
    # it: Fail there too, where the fault maker takes any other answer for Abort.
    out.append(critical_error(korvel, CRITICAL_ERRORS[0], dos=(3, 0)))

    # Less than the 64 KB it runs in: status 18 and the message on standard
    # error before anything else, so neither the banner nor the batch file.
    s = Session("memory for KORVEL.COM", NOON, korvel)
    b = s.main
    for paragraphs, status in LOW_MEMORY:
        launcher = "LOW%04X" % paragraphs
        s.fixture(launcher + ".COM", low_memory_launcher(paragraphs))
        name = "L%04X" % paragraphs
        label = "a hole of %d bytes" % (paragraphs * 16)
        run = b.korvel(name + " ENV 3", label, screen=True, via=launcher)
        if status:
            run.expect(status=status, stderr=NO_MEMORY_MESSAGE, banner=False)
            s.expect_file(run, name + ".BAT", None)
        else:
            run.expect(status=status, stdout=b"", stderr="")
            s.expect_file(run, name + ".BAT", expect.batch_text(expect.values(name, TODAY)))
    out.append(s)
    return out
