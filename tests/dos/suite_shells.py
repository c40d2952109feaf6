"""KORVEL.COM under stand-ins for what three shells do that DOSBox's does
not: MS-DOS 2.00 has no multiplex interrupt (its INT 2Fh vector is
0000:0000), SvarCOM loads itself again from the offset of COMSPEC's value
that it noted before the program ran, and FreeCOM 0.82 loaded high leaves its
code segment in upper memory at its programs' PSP:10h. The stand-ins are
tests/dos/programs/*.asm."""

import datetime

from dosrun import Session, assembled, nasm_bytes

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
MOVES = "COMSPEC would move - not modified; SET name= first\n"


def no_multiplex(korvel):
    s = Session("ENVtype 1 with INT 2Fh's vector 0000:0000", NOON, korvel)
    s.fixture("NULL2F.COM", assembled("null2f"))
    s.fixture("BACK2F.COM", assembled("null2f", "BACK"))
    b = s.main
    b.clear("V", "V2")
    cleared = b.run_program("NULL2F", "INT 2Fh's vector cleared")
    s.expect(cleared, "exit status", 0, lambda o: o.status(cleared.status_file))
    s.expect_true(cleared, "DOSBox has a multiplex handler to clear",
                  lambda o: o.files.get(cleared.stdout_file, b"\0" * 4)[2:4] != b"\0\0",
                  shown=lambda o: o.files.get(cleared.stdout_file))
    # regression: the parent update asked INT 2Fh first, which here jumps
    # into the interrupt table
    run = b.korvel("V SVAR 1", "ENVtype 1 without a multiplex handler").expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("V", "V2"), {"V": "0229", "V2": "0301"})
    b.line("BACK2F <%s" % cleared.stdout_file)
    again = b.run_program("NULL2F", "INT 2Fh's vector once more")
    b.line("BACK2F <%s" % again.stdout_file)
    s.expect_true(run, "the vector was put back as it was",
                  lambda o: o.files.get(again.stdout_file) == o.files.get(cleared.stdout_file),
                  shown=lambda o: (o.files.get(cleared.stdout_file), o.files.get(again.stdout_file)))
    return s


# The stand-in's block as SvarCOM holds it after one program: KORVEL appended
# A1 after COMSPEC, and SvarCOM then moved COMSPEC to the end.
SVAR_TEXT = "PATH=Z:\\\0A1=1226\0COMSPEC=Z:\\COMMAND.COM\0\0"


def strings_of(block):
    """The strings up to the closing empty one."""
    out = []
    at = 0
    while at < len(block) and block[at] != 0:
        end = block.index(b"\0", at)
        out.append(block[at:end].decode("latin-1"))
        at = end + 1
    return out


def svarcom(korvel):
    s = Session("SvarCOM keeps the offset of COMSPEC's value", NOON, korvel)
    text = "ENV_TEXT=" + nasm_bytes(SVAR_TEXT)
    s.fixture("SVPARENT.COM", assembled("svshell", "NAMED", text))
    s.fixture("SVROOT.COM", assembled("svshell", "NAMED", "ROOT", text))
    s.fixture("SVPLAIN.COM", assembled("svshell", text))
    b = s.main
    cases = [
        # (via, arguments, status, what the stand-in finds, its strings afterwards)
        ("SVPARENT", "A1", 0, b"OK  ", ["PATH=Z:\\", "A1=0229", "COMSPEC=Z:\\COMMAND.COM"]),
        ("SVPARENT", "A2", 0, b"OK  ",
         ["PATH=Z:\\", "A1=1226", "COMSPEC=Z:\\COMMAND.COM", "A2=0229"]),
        ("SVPARENT", "A1 Y", 10, b"OK  ", None),
        ("SVROOT", "A1 ENV 2", 0, b"OK  ", ["PATH=Z:\\", "A1=0229", "COMSPEC=Z:\\COMMAND.COM"]),
        ("SVROOT", "A1 Y ENV 2", 10, b"OK  ", None),
        ("SVROOT", "A1 WD ENV 2", 10, b"OK  ", None),
        # a shell that does not name itself SVARCOM: the update goes on, and
        # the stand-in shows what SvarCOM would then meet
        ("SVPLAIN", "A1 Y", 0, b"LOST", ["PATH=Z:\\", "A1=240229", "COMSPEC=Z:\\COMMAND.COM"]),
    ]
    for via, args, status, verdict, strings in cases:
        run = b.korvel(args, "%s %s" % (via, args), via=via, screen=status != 0)
        run.expect(status=status, stderr=MOVES if status else None)
        expected = strings if strings is not None else strings_of(SVAR_TEXT.encode("latin-1"))
        s.expect(run, "what the stand-in found at COMSPEC's old offset, and its strings",
                 (b"COMSPEC " + verdict + b"\r\n", expected),
                 lambda o, run=run: (o.after_banner(run.stdout_file)[:14],
                                     strings_of(o.after_banner(run.stdout_file)[14:])))
    return s


def loaded_high(korvel):
    s = Session("ENVtype 2 under a shell whose code segment lies in upper memory", NOON,
                korvel)
    s.fixture("HISHELL.COM", assembled("hishell"))
    b = s.main
    b.clear("D")
    run = b.korvel("D ENV 2", "ENVtype 2 from HISHELL", via="HISHELL")
    s.expect(run, "exit status", 0, lambda o: o.status(run.status_file))
    s.expect_true(run, "the code segment at PSP:10h lies in upper memory (A000h or above)",
                  lambda o: int.from_bytes(o.files.get(run.stdout_file, b"\0\0")[:2],
                                           "little") >= 0xA000,
                  shown=lambda o: o.files.get(run.stdout_file, b"")[:2])
    s.expect_values(run, b.vars("D"), {"D": "0229"})
    return s


IO_ERROR = "Cannot write batch file N.bat: Input/output error\n"

# (DOS function that meets the critical error, arguments, standard input,
# status, the values stored, standard error or None where the stand-in fails
# the screen's writes too, label): one session each under the DOS 2.00
# stand-in.
DOS2_CRITICAL_ERRORS = (
    (0x3C, "N ENV 3", None, 16, {}, IO_ERROR, "creating NAME.bat"),
    (0x3D, "N FILE F.TXT ENV 3", None, 15, {}, "", "opening FILEname"),
    # every write fails, the banner's as well
    (0x40, "N ENV 3", None, 16, {}, None, "writing NAME.bat"),
    # the banner is lost and the run goes on: the mark of the failed write
    # must not fail the next call, the opening of FILEname
    (0x40, "N FILE F.TXT", None, 0, {"N": "0229", "NF": "SAME"}, None, "writing the banner"),
    (0x3E, "N ENV 3", None, 16, {}, IO_ERROR, "closing NAME.bat"),
    # the answers wait in the file, but the read fails: the end of input
    (0x3F, "N C", b"YY", 5, {}, "", "reading the answer to Cflag"),
)


def dos2_critical_error(korvel, function, args, stdin, status, stored, stderr, label):
    s = Session("MS-DOS 2's answers to a critical error: " + label, NOON, korvel)
    s.fixture("DOS2ERR.COM", assembled("dos2err", "FAIL_ON=%02Xh" % function))
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY, datetime.time(8)))
    b = s.main
    b.clear("N", "NF")
    b.run_program("DOS2ERR", "DOS 2.00 made resident")
    # regression: the handler answered Fail, which DOS 2 does not know; as
    # Abort that ended the run with status 0 as if the value were stored.
    # Ignore lets the call pass as done: only the mark that the handler
    # leaves fails it, and each of these calls takes the mark (one made a
    # plain INT 21h passed as done, or left its mark to the next call)
    run = b.korvel(args, label, stdin=stdin, screen=stderr is not None)
    run.expect(status=status, banner=function != 0x40, stderr=stderr)
    s.expect_values(run, b.vars("N", "NF"), stored)
    return s


def sessions(korvel):
    return [no_multiplex(korvel), svarcom(korvel), loaded_high(korvel)] + [
        dos2_critical_error(korvel, *row) for row in DOS2_CRITICAL_ERRORS]
