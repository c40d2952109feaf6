"""The Windows seam's texts beneath the program, through shell_text.exe under
Wine with no console (standard streams are pipes), where the shell's code
page is the OEM page:

- platform_shell_can_read for a table of texts under several OEM pages,
  against Python's codec of the page: a text the codec encodes strictly is
  one the page holds;
- every C library output call writes the page's bytes, CR LF line ends.

    shell_text_test.py SHELL_TEXT.EXE PREFIX

Wine takes the OEM page from LC_ALL's name even where glibc lacks the locale
(it then turns arguments into UTF-16 wrongly, so the texts go in on standard
input, as bytes); LANG alone does not move it here.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_runs import start_server, stop_server, wine_env  # noqa: E402

# LC_ALL                the page Wine gives     Python's codec   why this page
PAGES = [
    ("C.UTF-8",         437,                    "cp437"),        # the tests' own setting
    ("de_DE.UTF-8",     850,                    "cp850"),        # Latin 1 letters, no box art
    ("ru_RU.UTF-8",     866,                    "cp866"),        # Cyrillic, no Latin letters
    ("ja_JP.UTF-8",     932,                    "cp932"),        # two bytes a character
    ("hi_IN.UTF-8",     65001,                  "utf-8"),        # no OEM page: UTF-8, every text
]

TEXTS = [
    "TODAY",
    "",
    # Latin letters
    "\u00dc",                   # Ü: 437 and 850
    "Gr\u00f6\u00dfe",          # Größe
    "\u00d8RE",                 # Ø: 850; 437 and 866 make it O (best fit)
    "\u0100B",                  # Ā: UTF-8 alone; the one-byte pages make it A
    "A\u0308",                  # A and a combining diaeresis, as some systems type Ä:
                                # 437 makes it A", 850 A and a spacing diaeresis
    # other scripts and signs
    "\u221e",                   # ∞: 437 and 932, best fit 8 in 850
    "\u20ac",                   # €: none of the OEM pages here
    "\u041f\u0420\u0418\u0412\u0415\u0422",  # ПРИВЕТ: 866 and 932
    "\u65e5\u672c\u8a9e",       # 日本語: 932
    "\U0001f600",               # beyond the BMP: two UTF-16 units
]


def holds(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def run(exe, env, mode, stdin=b""):
    return subprocess.run(["wine", exe, mode], input=stdin, capture_output=True, env=env,
                          timeout=60)


def can_read_cases(exe, base):
    problems = []
    stdin = "".join(t + "\n" for t in TEXTS).encode("utf-8")
    for lc_all, page, codec in PAGES:
        env = dict(base, LC_ALL=lc_all)
        result = run(exe, env, "read", stdin)
        lines = result.stdout.decode("ascii", "replace").split()
        # No console: GetConsoleOutputCP gives 0 and the OEM page is the shell's.
        if lines[:3] != ["page", "0", str(page)]:
            problems.append("LC_ALL=%s: %r, expected page 0 %d (stderr %r)" %
                            (lc_all, lines[:3], page, result.stderr))
            continue
        for text, answer in zip(TEXTS, lines[3:] + [None] * len(TEXTS)):
            expected = "1" if holds(text, codec) else "0"
            if answer != expected:
                problems.append("LC_ALL=%s (%s): %r gave %r, expected %s" %
                                (lc_all, codec, text, answer, expected))
    return problems


def calls_case(exe, base):
    result = run(exe, dict(base), "calls")
    name = "\u00dc".encode("cp437")
    out = b"".join(b"%s %s\r\n" % (call, name) for call in
                   [b"printf", b"fprintf", b"vprintf", b"vfprintf", b"fputs", b"puts", b"fwrite"])
    out += b"cc\r\n"
    err = b"stderr %s\r\n" % name
    problems = []
    if result.stdout != out:
        problems.append("stdout %r\n   expected %r" % (result.stdout, out))
    if result.stderr != err:
        problems.append("stderr %r\n   expected %r" % (result.stderr, err))
    return problems


def main():
    exe, prefix = os.path.abspath(sys.argv[1]), sys.argv[2]
    env = wine_env(prefix, {"PATH": os.environ["PATH"]})
    stop_server(prefix)
    start_server(env)
    failed = 0
    try:
        for name, case in [("platform_shell_can_read under each page", can_read_cases),
                           ("the output calls in the OEM page", calls_case)]:
            problems = case(exe, env)
            print("%s %s" % ("FAIL" if problems else "ok  ", name))
            for p in problems:
                print("   " + p)
            failed += bool(problems)
    finally:
        stop_server(prefix)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
