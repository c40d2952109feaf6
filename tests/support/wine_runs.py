"""How the Python tests run KORVEL.EXE under Wine: in a WINEPREFIX of the
build folder (never ~/.wine), without Wine's debug output, and with one
wineserver per faked clock. Shared by tests/cli, tests/wine and tests/release.

A wineserver keeps running after its last program and serves every later
program of the same prefix; one started under another faked clock can make
a run hang, so a runner that moves the clock ends the server first
(stop_server, then start_server under the new clock) and always ends it when
it is done.

Debian's Wine keeps the server's folder in TMPDIR/wine-XXXXXX, whose name the
prefix keeps (in its file wineserver): a new prefix left the old one's folder
in /tmp for good. So TMPDIR is the prefix's own tmp folder, which goes with it.
"""

import os
import shutil
import subprocess


def wine_env(prefix, base=None):
    """`base` (default: this process's environment) with the prefix and
    Wine's messages off."""
    env = dict(os.environ if base is None else base)
    env["WINEPREFIX"] = os.path.abspath(prefix)
    env["WINEDEBUG"] = "-all"
    # Wine turns Linux names and arguments into UTF-16 by the locale's charset.
    env["LC_ALL"] = "C.UTF-8"
    # Wine looks for its configuration under HOME even with a prefix given.
    env.setdefault("HOME", os.environ.get("HOME", "/root"))
    env["TMPDIR"] = prefix_tmp(prefix)
    return env


def prefix_tmp(prefix):
    return os.path.join(os.path.abspath(prefix), "tmp")


def make_prefix(prefix):
    """A fresh prefix: the old one, if any, goes."""
    stop_server(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix_tmp(prefix))
    subprocess.run(["wineboot", "-i"], env=wine_env(prefix, {"PATH": os.environ["PATH"]}),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=240)
    stop_server(prefix)


def start_server(env):
    """Starts the prefix's wineserver and Wine's own services under `env` (a
    wine_env, perhaps with a faked clock) before a program run: started by
    the run itself, they would hold its output pipes open for seconds after
    it ended."""
    # Kept until stop_server: by itself it ends soon after its last program,
    # and its services with it.
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


def stop_server(prefix):
    """Ends the prefix's wineserver and waits until it is gone."""
    if not os.path.isdir(prefix):
        return
    env = wine_env(prefix, {"PATH": os.environ["PATH"]})
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL, timeout=60)


def windows_path(path):
    """The name Wine gives a Linux path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


if __name__ == "__main__":
    # wine_runs.py PREFIX: make the prefix (the tests' CTest fixture).
    import sys
    make_prefix(sys.argv[1])
