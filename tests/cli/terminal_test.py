"""Drives korvel in a real terminal (a tmux pane running bash): keys pressed
without Enter are taken at once and not echoed, the screen is cleared around
the date entry, and the terminal is sane again however the program ends. The
same scenarios drive KORVEL.EXE under Wine, whose console is the terminal.

    terminal_test.py KORVEL
    terminal_test.py KORVEL.EXE --wine PREFIX
"""

import argparse
import datetime
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_runs import faked_clock_env, remove_clock_leftovers  # noqa: E402
from wine_runs import stop_server, wine_env  # noqa: E402

DIALOGUE_SHOWN = "Any other key will cause this program to stop."
# Put before korvel on the shell's command line, so that korvel alone runs
# under the faked clock (file times unshifted) and the shell does not.
FAKED_CLOCK = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in faked_clock_env(
    datetime.datetime(1991, 6, 5, 12), {}, fake_stat=False).items())


class Program:
    """How the pane's shell starts the program: `korvel` on the PATH, or
    KORVEL.EXE by wine with the prefix's settings on the command line."""

    def __init__(self, path, wine_prefix=None):
        self.path = path
        self.wine_prefix = wine_prefix
        if wine_prefix:
            settings = wine_env(wine_prefix, {})
            self.command = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in settings.items())
            self.command += " wine " + shlex.quote(path)
        else:
            self.command = "korvel"


PROGRAM = None  # the Program under test, set by main


class Terminal:
    """One tmux server of our own with one 100 x 40 pane. Its socket lies in a
    folder of its own, which goes with it: by name (-L) tmux would make
    /tmp/tmux-UID and leave it behind."""

    def __init__(self, folder, korvel, number):
        self.socket_folder = tempfile.mkdtemp(prefix="korvel-tmux-%d-" % number)
        self.socket = os.path.join(self.socket_folder, "socket")
        path = os.path.dirname(korvel) + os.pathsep + os.environ["PATH"]
        # No history file: the shell would write it into the folder as it ends.
        shell = ("env -i PATH='%s' HOME='%s' HISTFILE=/dev/null TERM=xterm TZ=UTC PS1='$ ' "
                 "bash --norc --noprofile -i" % (path, folder))
        self.tmux("new-session", "-d", "-x", "100", "-y", "40", "-s", "t", "-c", folder, shell)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              check=True, capture_output=True, text=True).stdout

    def keys(self, *names):
        """tmux key names: "y", "Enter", "Up", "C-c", "F5"."""
        self.tmux("send-keys", "-t", "t", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def line(self, command):
        self.type(command)
        self.keys("Enter")

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")

    def wait_for(self, text, whole_line=False, deadline=30):
        """Until a line holds the text, or (whole_line) is a match of the
        pattern, which the typed command line that prints it is not."""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            lines = self.screen()
            if any(re.fullmatch(text, l) if whole_line else text in l for l in lines):
                return lines
            time.sleep(0.05)
        raise AssertionError("%r never showed; the screen:\n%s" % (text, "\n".join(self.screen())))

    def korvel_pid(self):
        """The korvel process under the pane's shell."""
        pending = [int(self.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").strip())]
        while pending:
            pid = pending.pop()
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == "korvel":
                        return pid
                for task in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                        pending += [int(c) for c in f.read().split()]
            except FileNotFoundError:
                continue
        raise AssertionError("no korvel process under the pane")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.socket_folder, ignore_errors=True)


def check(condition, message, lines=None):
    if not condition:
        if lines is not None:
            message += "; the screen:\n" + "\n".join(lines)
        raise AssertionError(message)


def run_korvel(term, marker, arguments="today C ENV 3 DIF 5"):
    term.line("clear; %s %s %s; echo %s=$?" % (FAKED_CLOCK, PROGRAM.command, arguments, marker))
    return term.wait_for(DIALOGUE_SHOWN)


def terminal_is_sane(term, folder, name):
    """stty -a in the shell after the run: line editing, echo and signals on."""
    term.line("stty -a > %s; echo WROTE-%s" % (name, name))
    term.wait_for(re.escape("WROTE-%s" % name), whole_line=True)
    with open(os.path.join(folder, name)) as f:
        settings = f.read().replace(";", " ").split()
    for flag in ["icanon", "echo", "isig", "icrnl", "ixon"]:
        check(flag in settings and "-" + flag not in settings,
              "%s after the run: %s" % (flag, " ".join(settings)))


def accepted_after_typed_date(term, folder):
    run_korvel(term, "STATUS1")
    term.keys("y")
    lines = term.wait_for("Please confirm by pressing Y again.")
    at = lines.index(DIALOGUE_SHOWN)
    check(lines[at + 1] == "" and lines[at + 2] == "You pressed Y to use the data for",
          "the y was echoed or not taken at once", lines)

    term.keys("n")
    # Its last line: Wine's console draws the text on the terminal piece by piece.
    lines = term.wait_for("example: 12/31/1988")
    check(lines[0] == "Please enter the date for which you wish to use data",
          "the date entry is not at the top of a cleared screen", lines)
    check(not any("KORVEL  1.4" in l or "will be set for" in l or "faketime" in l for l in lines),
          "the screen was not cleared before the date entry", lines)

    term.line("2/29/1992")
    lines = term.wait_for("TODAY will be set for Saturday February 29, 1992.")
    check(not any("Please enter the date" in l for l in lines),
          "the screen was not cleared after the date entry", lines)
    check(lines[2] == "TODAY will be set for Saturday February 29, 1992.",
          "the confirmation is not at the top of the cleared screen", lines)
    term.keys("Y")
    term.wait_for("Please confirm by pressing Y again.")
    term.keys("Y")
    term.wait_for("STATUS1=0", whole_line=True)
    with open(os.path.join(folder, "today.bat"), "rb") as f:
        stored = f.read()
    check(stored == b"set TODAY=0229\r\n", "today.bat holds %r" % stored)
    terminal_is_sane(term, folder, "stty1.txt")


def cursor_key_stops(term, folder):
    run_korvel(term, "STATUS2")
    term.keys("Up")
    lines = term.wait_for("STATUS2=[0-9]+", whole_line=True)
    check(any(l == "STATUS2=5" for l in lines), "a cursor key did not end with status 5", lines)
    # Had any byte of the key's sequence been left, the shell would have taken
    # it as its own Up key and recalled the previous command into this line.
    term.line("echo AFTER-UP")
    lines = term.wait_for("AFTER-UP", whole_line=True)
    check("$ echo AFTER-UP" in lines, "the key's sequence reached the shell", lines)
    with open(os.path.join(folder, "today.bat"), "rb") as f:
        check(f.read() == b"", "the batch file of a stopped run is not empty")
    terminal_is_sane(term, folder, "stty2.txt")


def function_key_stops(term, folder):
    run_korvel(term, "STATUS3")
    term.keys("y")
    term.wait_for("Please confirm by pressing Y again.")
    term.keys("F5")
    lines = term.wait_for("STATUS3=[0-9]+", whole_line=True)
    check(any(l == "STATUS3=5" for l in lines), "a function key did not end with status 5", lines)
    term.line("echo AFTER-F5")
    lines = term.wait_for("AFTER-F5", whole_line=True)
    check("$ echo AFTER-F5" in lines, "the key's sequence reached the shell", lines)
    terminal_is_sane(term, folder, "stty3.txt")


def ctrl_c_is_a_key(term, folder):
    run_korvel(term, "STATUS4")
    term.keys("C-c")
    lines = term.wait_for("STATUS4=[0-9]+", whole_line=True)
    # 130 would mean the key raised SIGINT instead of arriving as byte 3.
    check(any(l == "STATUS4=5" for l in lines), "Ctrl-C did not arrive as a key", lines)
    terminal_is_sane(term, folder, "stty4.txt")


def ctrl_c_while_the_date_is_typed(term, folder):
    # Without faketime: it waits for the program in the same process group,
    # and the terminal's SIGINT would end it and the shell's command list.
    term.line("clear; %s today C ENV 3 DIF 5; echo STATUS6=$?" % PROGRAM.command)
    term.wait_for(DIALOGUE_SHOWN)
    term.keys("n")
    term.wait_for("Please enter the date")
    term.type("2/2")
    term.wait_for("2/2", whole_line=True)
    term.keys("C-c")
    # The terminal echoes ^C and no line end: the status follows on that line.
    # Under Wine the terminal echoes nothing: Wine's console takes the key.
    echo = "" if PROGRAM.wine_prefix else "^C"
    lines = term.wait_for(re.escape("2/2" + echo) + "STATUS6=[0-9]+", whole_line=True)
    # 130 would mean the program died of SIGINT instead of ending the run; 58
    # (of 0xC000013A) that Windows ended it, with no handler of its own.
    check(any(l == "2/2%sSTATUS6=5" % echo for l in lines),
          "Ctrl-C in the date entry did not end with 5", lines)
    with open(os.path.join(folder, "today.bat"), "rb") as f:
        check(f.read() == b"", "the batch file of a stopped run is not empty")
    term.line("echo AFTER-CTRL-C")
    lines = term.wait_for("AFTER-CTRL-C", whole_line=True)
    check("$ echo AFTER-CTRL-C" in lines, "the shell did not take the next line", lines)
    terminal_is_sane(term, folder, "stty6.txt")


def confirmed_and_captured(term, folder):
    """PRINT in a shell's capture: the questions reach the terminal on standard
    error, the keys come from it, and the capture holds the line alone."""
    # KORVEL.EXE's lines end in CR LF, which the capture keeps but for the LF.
    term.line("clear; set -o pipefail; X=$(%s %s today C DIF 5 PRINT | tr -d '\\r'); "
              "echo STATUS7=$? \"[$X]\"" % (FAKED_CLOCK, PROGRAM.command))
    term.wait_for(DIALOGUE_SHOWN)
    term.keys("y")
    term.wait_for("Please confirm by pressing Y again.")
    term.keys("y")
    lines = term.wait_for("STATUS7=[0-9]+ .*", whole_line=True)
    check("STATUS7=0 [TODAY=0610]" in lines, "the capture is not the line alone", lines)
    check(not os.path.exists(os.path.join(folder, "today.bat")), "PRINT made today.bat")
    terminal_is_sane(term, folder, "stty7.txt")


def killed_while_waiting(term, folder):
    run_korvel(term, "STATUS5")
    pid = term.korvel_pid()
    os.kill(pid, signal.SIGTERM)
    lines = term.wait_for("STATUS5=[0-9]+", whole_line=True)
    remove_clock_leftovers(pid)  # a killed run cannot remove them itself
    check(any(l == "STATUS5=%d" % (128 + signal.SIGTERM) for l in lines),
          "the program did not end by the signal", lines)
    terminal_is_sane(term, folder, "stty5.txt")


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--wine", metavar="PREFIX", help="run the program, KORVEL.EXE, under Wine")
    options = parser.parse_args()
    korvel = os.path.abspath(options.program)
    PROGRAM = Program(korvel, options.wine)
    failed = 0
    scenarios = [accepted_after_typed_date, cursor_key_stops, function_key_stops, ctrl_c_is_a_key,
                 ctrl_c_while_the_date_is_typed, confirmed_and_captured]
    if PROGRAM.wine_prefix:
        print("not on Windows: killed_while_waiting (a Linux signal ends no Windows program "
              "as it ends korvel)")
    else:
        scenarios.append(killed_while_waiting)
    for number, scenario in enumerate(scenarios):
        if PROGRAM.wine_prefix:
            # Each scenario's first run starts a wineserver under its own clock.
            stop_server(PROGRAM.wine_prefix)
        with tempfile.TemporaryDirectory(prefix="korvel-term-") as folder:
            term = Terminal(folder, korvel, number)
            try:
                term.wait_for("$")
                scenario(term, folder)
                print("ok   %s" % scenario.__name__)
            except AssertionError as e:
                failed += 1
                print("FAIL %s: %s" % (scenario.__name__, e))
            finally:
                term.close()
                if PROGRAM.wine_prefix:
                    stop_server(PROGRAM.wine_prefix)
    print("%d of %d scenarios passed" % (len(scenarios) - failed, len(scenarios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
