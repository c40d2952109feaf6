"""The Windows package as a user gets it: exactly KORVEL.EXE, the manual and
the licence (both with CR LF line ends), all dated on the release day, the
program with no link time in it (so the same tree makes the same zip); and,
unpacked into an empty folder, KORVEL /? and an ENV 3 run with its CALL from
a batch file under Wine's cmd.exe.

    windows_package_test.py --zip ZIP --source DIR --date YYYY-MM-DD
        --objdump OBJDUMP --wine PREFIX --korvel-host KORVEL
"""

import argparse
import datetime
import os
import subprocess
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_runs import faked_clock_env, option_help, usage_text  # noqa: E402
from wine_runs import start_server, stop_server, wine_env  # noqa: E402

ENTRIES = ["KORVEL.EXE", "KORVEL.TXT", "LICENSE.TXT"]
TODAY = datetime.date(1991, 6, 5)
BATCH = ("@echo off\r\n"
         "KORVEL /? >HELP1.TXT\r\n"
         "KORVEL -? >HELP2.TXT\r\n"
         "KORVEL PKG ENV 3 >NUL\r\n"
         "echo %ERRORLEVEL%\r\n"
         "CALL PKG.BAT\r\n"
         "echo %PKG%\r\n")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def layout_problems(archive, source, date, objdump, folder):
    problems = []
    names = archive.namelist()
    if sorted(names) != sorted(ENTRIES):
        problems.append("the zip holds %s, expected %s" % (names, ENTRIES))
    day = tuple(int(p) for p in date.split("-"))
    other = sorted({i.filename for i in archive.infolist() if i.date_time[:3] != day})
    if other:
        problems.append("entries not dated %s: %s" % (date, other))
    # The manual written for Windows, not the DOS one (whose first section is
    # about KORVEL.ZIP and BIN\KORVEL.COM).
    for name, want in [("KORVEL.TXT", crlf(read(os.path.join(source, "doc", "WINDOWS.TXT")))),
                       ("LICENSE.TXT", crlf(read(os.path.join(source, "LICENSE"))))]:
        if name in names and archive.read(name) != want:
            problems.append("%s is not its source with CR LF line ends" % name)
    if "KORVEL.EXE" in names:
        headers = subprocess.run([objdump, "-p", os.path.join(folder, "KORVEL.EXE")],
                                 capture_output=True, check=True).stdout.decode()
        stamp = [line for line in headers.splitlines() if line.startswith("Time/Date")]
        if not stamp or not stamp[0].rstrip().endswith("1970"):
            problems.append("KORVEL.EXE carries a link time: %s" % stamp)
    return problems


def run_problems(folder, prefix, host):
    with open(os.path.join(folder, "T.BAT"), "wb") as f:
        f.write(BATCH.encode())
    noon = datetime.datetime.combine(TODAY, datetime.time(12))
    env = faked_clock_env(noon, wine_env(prefix, {"PATH": os.environ["PATH"], "TZ": "UTC"}),
                          fake_stat=False)
    stop_server(prefix)
    start_server(env)
    try:
        result = subprocess.run(["wine", "cmd", "/c", "T.BAT"], cwd=folder, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    finally:
        stop_server(prefix)
    problems = []
    echoed = result.stdout.replace(b"\r\n", b"\n").decode("utf-8", "replace").splitlines()
    if echoed != ["0", TODAY.strftime("%m%d")]:
        problems.append("the batch file echoed %r, expected the status 0 and %s (stderr %r)"
                        % (echoed, TODAY.strftime("%m%d"), result.stderr))
    help_text = crlf(read_banner(host) + usage_text(host, "KORVEL") + option_help(host)
                     + b"Manual: KORVEL.TXT\n")
    for name in ("HELP1.TXT", "HELP2.TXT"):
        path = os.path.join(folder, name)
        got = read(path) if os.path.exists(path) else None
        if got != help_text:
            problems.append("%s holds %r, expected %r" % (name, got, help_text))
    return problems


def read_banner(host):
    """The banner line: the host build's, as the version is the same."""
    result = subprocess.run([host, "--version"], capture_output=True, check=True)
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    for option in ("--zip", "--source", "--date", "--objdump", "--wine", "--korvel-host"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with zipfile.ZipFile(args.zip) as archive, \
            tempfile.TemporaryDirectory(prefix="korvel-winpkg-") as folder:
        archive.extractall(folder)
        problems = layout_problems(archive, args.source, args.date, args.objdump, folder)
        problems += run_problems(folder, args.wine, args.korvel_host)
    for p in problems:
        print("FAIL " + p)
    print("the Windows package: %s" % ("%d problems" % len(problems) if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
