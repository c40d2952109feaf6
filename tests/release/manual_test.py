#!/usr/bin/env python3
"""The manuals: doc/KORVEL.TXT (and doc/WINDOWS.TXT, the Windows package's
KORVEL.TXT) is a DOS text file that TYPE and MORE show as
written, and both it and the man page doc/korvel.1 list exactly the exit
statuses the program can end with and every option of its command line;
mandoc's lint finds nothing to say about the man page, not even on style.

    manual_test.py --source DIR --cxx COMPILER --korvel BUILT_KORVEL

The statuses come from the program's own constants: the names declared in
src/platform/exit_status.h, their values printed by a tiny program compiled
against that header. The options come from the usage text of the built korvel.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

WIDTH = 79


def statuses(source, cxx):
    """{value: [names]} of every exit status constant."""
    header = os.path.join(source, "src", "platform", "exit_status.h")
    with open(header) as f:
        names = re.findall(r"\bconstexpr\s+\w+\s+(STATUS_\w+)\s*=", f.read())
    if not names:
        raise SystemExit("no STATUS_ constants in %s" % header)
    program = ['#include <stdio.h>', '#include "platform/exit_status.h"', "int main() {"]
    program += ['    printf("%%d %s\\n", int(%s));' % (n, n) for n in names]
    program += ["}"]
    with tempfile.TemporaryDirectory(prefix="korvel-status-") as work:
        cpp = os.path.join(work, "table.cpp")
        exe = os.path.join(work, "table")
        with open(cpp, "w") as f:
            f.write("\n".join(program) + "\n")
        subprocess.run([cxx, "-std=c++20", "-I", os.path.join(source, "src"), cpp, "-o", exe],
                       check=True)
        out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        value, name = line.split()
        table.setdefault(int(value), []).append(name)
    return table


def usage_keywords(korvel):
    """The short forms the usage text shows: VAR is shown as <variable>."""
    out = subprocess.run([korvel, "--help"], check=True, capture_output=True, text=True).stdout
    lines = out.split("\n")[1:]  # after the banner
    usage = "\n".join(l for l in lines if l.startswith(("Usage:", "\t")))
    shown = re.findall(r"\[([A-Z]+)[ \]]", usage)
    positional = re.findall(r"(?<![\[ ]\w)\s<(\w+)>", usage.split("[", 1)[0])
    return shown, positional


def form_problems(data):
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("the last line has no CR LF")
    lines = data.split(b"\r\n")
    for number, line in enumerate(lines[:-1], 1):
        if b"\n" in line or b"\r" in line:
            problems.append("line %d: a line end other than CR LF" % number)
        if any(b > 0x7E or (b < 0x20) for b in line):
            problems.append("line %d: a byte outside printable 7-bit ASCII: %r" % (number, line))
        if len(line) > WIDTH:
            problems.append("line %d: %d columns (at most %d)" % (number, len(line), WIDTH))
        if line.endswith(b" "):
            problems.append("line %d: trailing blanks" % number)
    return problems


def section(text, title):
    """The lines of the manual's section whose heading holds the title."""
    lines = text.split("\r\n")
    start = next(i for i, l in enumerate(lines) if re.match(r"\d+\. ", l) and title in l)
    end = next((i for i in range(start + 1, len(lines)) if re.match(r"\d+\. [A-Z]", lines[i])),
               len(lines))
    return lines[start:end]


def manual_statuses(lines):
    """The statuses of the table that follows the "Status  Meaning" heading."""
    start = next(i for i, l in enumerate(lines) if l.split() == ["Status", "Meaning"])
    values = []
    for line in lines[start + 1:]:
        if not line.strip():
            break
        m = re.match(r"\s+(\d+)\s{2,}\S", line)
        if m:
            values.append(int(m.group(1)))
    return values


def ladder_statuses(lines):
    return [int(n) for n in re.findall(r"^\s*IF ERRORLEVEL (\d+) GOTO S\1$", "\n".join(lines),
                                       re.M)]


def man_statuses(man):
    """The tags of the EXIT STATUS section: .TP then .B n."""
    body = man.split(".SH EXIT STATUS", 1)[1].split("\n.SH ", 1)[0]
    return [int(n) for n in re.findall(r"^\.TP\n\.B (\d+)$", body, re.M)]


def lint_problems(page):
    """mandoc -T lint at its strictest level: any message fails, as does a
    status other than 0 (1 style, 2 warning, 3 error, ...)."""
    r = subprocess.run(["mandoc", "-T", "lint", "-W", "style", page], capture_output=True,
                       text=True)
    said = (r.stdout + r.stderr).strip()
    if r.returncode != 0 or said:
        return ["mandoc -T lint -W style: status %d\n%s" % (r.returncode, said)]
    return []


# What no run of KORVEL.EXE can end with: the DOS memory writers' statuses,
# as ENVtype 1 and 2 end with 3 before them, and KORVEL.COM's 386 check.
NOT_ON_WINDOWS = {1, 4, 6, 7, 8, 9, 10, 19}


def windows_problems(source, expected, shown):
    """doc/WINDOWS.TXT, the Windows package's KORVEL.TXT: the same form, the
    statuses KORVEL.EXE can end with, every option."""
    with open(os.path.join(source, "doc", "WINDOWS.TXT"), "rb") as f:
        data = f.read()
    problems = ["WINDOWS.TXT: " + p for p in form_problems(data)]
    text = data.decode("ascii", "replace")
    table = manual_statuses(section(text, "EXIT STATUS"))
    want = [v for v in expected if v not in NOT_ON_WINDOWS]
    if table != want:
        problems.append("WINDOWS.TXT's ERRORLEVEL table lists %s; KORVEL.EXE ends with %s"
                        % (table, want))
    options = section(text, "THE COMMAND LINE")
    for short in shown:
        if not any(re.match(r"  %s[a-z]*( |$)" % short, l) for l in options):
            problems.append("WINDOWS.TXT describes no option %s" % short)
    for needed in ("%DATE%", "wmic", 'for /f "delims=" %%a in (', "ENV 3", "CALL "):
        if needed not in text:
            problems.append("WINDOWS.TXT does not mention %r" % needed)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--korvel", required=True)
    args = parser.parse_args()

    with open(os.path.join(args.source, "doc", "KORVEL.TXT"), "rb") as f:
        data = f.read()
    with open(os.path.join(args.source, "doc", "korvel.1")) as f:
        man = f.read()
    problems = form_problems(data)
    problems += lint_problems(os.path.join(args.source, "doc", "korvel.1"))
    text = data.decode("ascii", "replace")

    program = statuses(args.source, args.cxx)
    expected = sorted(program)

    table = manual_statuses(section(text, "EXIT STATUS"))
    if table != expected:
        problems.append("KORVEL.TXT's ERRORLEVEL table lists %s; the program ends with %s (%s)"
                        % (table, expected, program))
    ladder = ladder_statuses(section(text, "EXIT STATUS"))
    ladder_expected = sorted((v for v in expected if v != 0), reverse=True)
    if ladder != ladder_expected:
        problems.append("the IF ERRORLEVEL ladder tests %s; from the highest down it is %s"
                        % (ladder, ladder_expected))
    in_man = man_statuses(man)
    if in_man != expected:
        problems.append("korvel.1's EXIT STATUS lists %s; the program ends with %s"
                        % (in_man, expected))

    shown, positional = usage_keywords(args.korvel)
    options = section(text, "THE COMMAND LINE")
    for short in shown:
        # an option line begins with the keyword: its capitals, then its small letters
        if not any(re.match(r"  %s[a-z]*( |$)" % short, l) for l in options):
            problems.append("KORVEL.TXT describes no option %s" % short)
        if not re.search(r"^\.BR? %s[a-z]*\b|^\.BI %s[a-z]* " % (short, short), man, re.M):
            problems.append("korvel.1 describes no option %s" % short)
    for value in positional:
        if not any(l.lower().startswith("  " + value) for l in options):
            problems.append("KORVEL.TXT describes no positional <%s>" % value)
    for needed in ("KORVEL /?", "SHELL=C:\\COMMAND.COM C:\\ /E:512 /P", "COMMAND /C", "CALL ",
                   "ENV 2", "AUTOEXEC.BAT", "386", "DOS 2", "Abort, Retry, Fail?", "Ctrl-C",
                   # FreeDOS's own line, which runs FDAUTO.BAT
                   "SHELL=\\FREEDOS\\BIN\\COMMAND.COM \\FREEDOS\\BIN /E:", " /P=\\FDAUTO.BAT"):
        if needed not in text:
            problems.append("KORVEL.TXT does not mention %r" % needed)
    problems += windows_problems(args.source, expected, shown)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES",
                    "SEE ALSO"):
        if not re.search(r"^\.SH %s$" % heading, man, re.M):
            problems.append("korvel.1 has no section %s" % heading)

    for p in problems:
        print("FAIL " + p)
    print("%s: %d statuses %s, options %s" % ("FAILED" if problems else "passed", len(expected),
                                               expected, shown))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
