"""The Windows seam's texts beneath the program, through shell_text.exe under
Wine with no console (standard streams are pipes), where the shell's code
page is the OEM page: every C library output call writes the page's bytes,
CR LF line ends.

    shell_text_test.py SHELL_TEXT.EXE PREFIX
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_runs import start_server, stop_server, wine_env  # noqa: E402


def run(exe, env, mode, stdin=b""):
    return subprocess.run(["wine", exe, mode], input=stdin, capture_output=True, env=env,
                          timeout=60)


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
        for name, case in [("the output calls in the OEM page", calls_case)]:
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
