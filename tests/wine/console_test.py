"""Runs a test program of the Windows console (console_keys.exe,
console_stop.exe) under Wine in a terminal, which Wine makes its console, in
an empty folder. Further arguments are files that the program is given by
their Windows names. With --each-case the program runs once a case, each in
a console of its own, given the case's number after the files, until it
answers NO_SUCH_CASE.

    console_test.py PROGRAM.EXE PREFIX [FILE...] [--each-case]
"""

import argparse
import itertools
import os
import shlex
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "cli"))
from terminal_test import Program, Terminal  # noqa: E402
from wine_runs import stop_server, windows_path  # noqa: E402

NO_SUCH_CASE = 3  # console_stop.cpp's status past its last case


def run(term, command, marker):
    """The program's lines (ok ..., FAIL ...) and its status."""
    term.line("clear; %s; echo %s=$?" % (command, marker))
    lines = term.wait_for("%s=[0-9]+" % marker, whole_line=True, deadline=120)
    status = next(int(l.split("=")[1]) for l in lines if l.startswith(marker + "="))
    return [l for l in lines if l.startswith(("ok", "FAIL"))], status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("prefix")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--each-case", action="store_true")
    options = parser.parse_args()
    exe = os.path.abspath(options.program)
    command = " ".join([Program(exe, options.prefix).command] +
                       [shlex.quote(windows_path(f)) for f in options.files])
    failed = 0
    stop_server(options.prefix)
    with tempfile.TemporaryDirectory(prefix="korvel-console-") as folder:
        term = Terminal(folder, exe, 0)
        try:
            term.wait_for("$")
            if not options.each_case:
                lines, status = run(term, command, "STATUS")
                print("\n".join(lines))
                failed = status != 0 or not lines or any(l.startswith("FAIL") for l in lines)
            for number in itertools.count() if options.each_case else []:
                lines, status = run(term, "%s %d" % (command, number), "STATUS%d" % number)
                if status == NO_SUCH_CASE:
                    failed = failed or number == 0
                    break
                print("\n".join(lines) or "FAIL case %d printed nothing" % number)
                failed = failed or status != 0 or len(lines) != 1 or lines[0].startswith("FAIL")
        finally:
            term.close()
            stop_server(options.prefix)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
