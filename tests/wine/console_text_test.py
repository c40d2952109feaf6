"""KORVEL.EXE's texts in a console: under Wine in a terminal (tmux), which
Wine makes its console, whose page is 437 in the tests' setting.

- a name shows as typed on both streams, even one that no one-byte page
  holds: the console takes UTF-16;
- what is redirected or stored goes out in the console's page, which chcp
  sets, not the OEM page (Wine's cmd.exe itself goes on reading batch files
  in the OEM page after chcp, where cmd.exe on Windows takes the new one; so
  only the bytes are checked here);
- the writer's edges in a console (shell_text.exe edges).

    console_text_test.py KORVEL.EXE SHELL_TEXT.EXE PREFIX
"""

import datetime
import os
import shlex
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "cli"))
from terminal_test import FAKED_CLOCK, Program, Terminal  # noqa: E402
from wine_runs import stop_server, wine_env  # noqa: E402

TODAY = datetime.date(1991, 6, 5)  # terminal_test's FAKED_CLOCK
BANNER = b"KORVEL  1.4 (c) KORVEL developers\r\n"
MISSING = "Gr\u00f6\u00dfe-\u65e5\u672c.txt"  # Größe-日本.txt: no one-byte page holds it


def shown_as_typed(term, folder, korvel):
    problems = []
    term.line("%s X FILE %s ENV 3; echo STATUS1=$?" % (korvel.command, MISSING))
    lines = term.wait_for("STATUS1=[0-9]+", whole_line=True)
    if "Error opening file: " + MISSING not in lines:
        problems.append("standard output did not show the FILEname as typed")
    os.mkdir(os.path.join(folder, "\u00dc.bat"))
    term.line("%s \u00dc ENV 3; echo STATUS2=$?" % korvel.command)
    lines = term.wait_for("STATUS2=[0-9]+", whole_line=True)
    if "Cannot write batch file \u00dc.bat: Permission denied" not in lines:
        problems.append("standard error did not show the name as typed")
    return problems, lines


def written_in_the_page(term, folder, korvel):
    problems = []
    # page: the console's as chcp left it; the name and the FILEname in it
    for row, (label, chcp, codec) in enumerate([("the console's own", "", "cp437"),
                                                ("after chcp 1252", "chcp 1252 >NUL & ", "cp1252")]):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        shutil.copy(korvel.path, os.path.join(folder, "KORVEL.EXE"))
        command = "%sKORVEL \u00dc ENV 3 & KORVEL X FILE Gr\u00f6\u00dfe.txt ENV 3 >OUT.TXT" % chcp
        term.line("%s %s wine cmd /c %s; echo ROW%d=$?" % (FAKED_CLOCK, SETTINGS,
                                                            shlex.quote(command), row))
        lines = term.wait_for("ROW%d=[0-9]+" % row, whole_line=True)
        expected = {
            "\u00dc.bat": b"set %s=%s\r\n" % ("\u00dc".encode(codec),
                                             TODAY.strftime("%m%d").encode()),
            "OUT.TXT": BANNER + b"Error opening file: %s\r\n" % "Gr\u00f6\u00dfe.txt".encode(codec),
        }
        for name, data in expected.items():
            path = os.path.join(folder, name)
            actual = open(path, "rb").read() if os.path.isfile(path) else None
            if actual != data:
                problems.append("%s: %s holds %r, expected %r" % (label, name, actual, data))
    return problems, lines


def writer_edges(term, folder, text_exe):
    term.line("%s edges; echo STATUS=$?" % Program(text_exe, PREFIX).command)
    lines = term.wait_for("STATUS=[0-9]+", whole_line=True)
    problems = [l for l in lines if l.startswith("FAIL")]
    if "EDGES-DONE 0 failed" not in lines or "STATUS=0" not in lines:
        problems.append("shell_text.exe edges did not end with no failures")
    return problems, lines


PREFIX = None
SETTINGS = None  # Wine's settings on the pane's command line, for cmd.exe


def main():
    global PREFIX, SETTINGS
    korvel_path, text_exe, PREFIX = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                     sys.argv[3])
    korvel = Program(korvel_path, PREFIX)
    SETTINGS = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in wine_env(PREFIX, {}).items())
    failed = 0
    scenarios = [(shown_as_typed, korvel), (written_in_the_page, korvel),
                 (writer_edges, text_exe)]
    for number, (scenario, program) in enumerate(scenarios):
        # Each scenario starts its wineserver under its own clock.
        stop_server(PREFIX)
        with tempfile.TemporaryDirectory(prefix="korvel-text-") as folder:
            term = Terminal(folder, korvel_path, number)
            try:
                term.wait_for("$")
                problems, lines = scenario(term, folder, program)
            except AssertionError as e:
                problems, lines = [str(e)], []
            finally:
                term.close()
                stop_server(PREFIX)
        print("%s %s" % ("FAIL" if problems else "ok  ", scenario.__name__))
        for p in problems:
            print("   " + p)
        if problems and lines:
            print("   the screen:\n" + "\n".join(l for l in lines if l.strip()))
        failed += bool(problems)
    print("%d of %d scenarios passed" % (len(scenarios) - failed, len(scenarios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
