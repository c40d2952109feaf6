"""Runs console_keys.exe (the Windows seam's key reading over keys put into
the console's input) under Wine in a terminal, which Wine makes its console.

    console_keys_test.py CONSOLE_KEYS.EXE PREFIX
"""

import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "cli"))
from terminal_test import Program, Terminal  # noqa: E402
from wine_runs import stop_server  # noqa: E402


def main():
    exe, prefix = os.path.abspath(sys.argv[1]), sys.argv[2]
    stop_server(prefix)
    with tempfile.TemporaryDirectory(prefix="korvel-keys-") as folder:
        term = Terminal(folder, exe, 0)
        try:
            term.wait_for("$")
            term.line("%s; echo KEYS=$?" % Program(exe, prefix).command)
            lines = term.wait_for("KEYS=[0-9]+", whole_line=True)
        finally:
            term.close()
            stop_server(prefix)
    print("\n".join(l for l in lines if l.startswith(("ok", "FAIL", "KEYS"))))
    return 0 if "KEYS=0" in lines and not any(re.match("FAIL", l) for l in lines) else 1


if __name__ == "__main__":
    sys.exit(main())
