#!/usr/bin/env python3
"""The Linux install as a user makes it: `cmake --install BUILD --prefix DIR`
into a fresh prefix, then the installed korvel is run and the installed man
page rendered with every warning an error; and the Debian package that CPack
makes holds the same files.

    install_test.py --build BUILD --source SOURCE --version 1.3
"""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from host_runs import faked_clock_env, usage_text  # noqa: E402

BANNER = b"KORVEL  1.3 (c) KORVEL developers\n"

# The installed files and the source each is a copy of.
INSTALLED = {
    "bin/korvel": None,
    "share/man/man1/korvel.1": "doc/korvel.1",
    "share/doc/korvel/README.md": "README.md",
    "share/doc/korvel/LICENSE": "LICENSE",
    "share/doc/korvel/KORVEL.TXT": "doc/KORVEL.TXT",
}

TODAY = datetime.date(2026, 12, 22)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_installed(bin_dir, args, cwd):
    """Runs korvel found through PATH, so its name is korvel, at noon of TODAY."""
    env = faked_clock_env(datetime.datetime.combine(TODAY, datetime.time(12)),
                          {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "TZ": "UTC"})
    return subprocess.run(["korvel"] + args, capture_output=True, cwd=cwd, env=env, timeout=60)


def check_installed_tree(prefix, source, problems):
    for name, origin in INSTALLED.items():
        path = os.path.join(prefix, name)
        if not os.path.isfile(path):
            problems.append("%s was not installed" % name)
        elif origin and read(path) != read(os.path.join(source, origin)):
            problems.append("%s differs from %s" % (name, origin))


def check_runs(bin_dir, problems):
    # The usage text as the build's own korvel prints it under the same name.
    help_text = BANNER + usage_text(os.path.join(bin_dir, "korvel"), "korvel") + \
        b"Details: man korvel\n"
    with tempfile.TemporaryDirectory(prefix="korvel-run-") as work:
        for args, out in ((["--help"], help_text), (["/?"], help_text),
                          (["--version"], BANNER)):
            r = run_installed(bin_dir, args, work)
            if (r.returncode, r.stdout, r.stderr) != (0, out, b""):
                problems.append("korvel %s: status %d, stdout %r, stderr %r; expected 0, %r"
                                % (" ".join(args), r.returncode, r.stdout, r.stderr, out))
        r = run_installed(bin_dir, ["V", "ENV", "3"], work)
        want = b"set V=%02d%02d\r\n" % (TODAY.month, TODAY.day)
        got = read(os.path.join(work, "V.bat")) if os.path.isfile(os.path.join(work, "V.bat")) \
            else None
        if r.returncode != 0 or got != want:
            problems.append("korvel V ENV 3: status %d, V.bat %r, expected 0 and %r (stderr %r)"
                            % (r.returncode, got, want, r.stderr))


def check_man_page(page, problems):
    r = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        problems.append("groff -man -ww -z %s: status %d\n%s" % (page, r.returncode, r.stderr))


def check_debian_package(build, source, version, problems):
    """CPack's package: its name, its control fields, and the files it holds."""
    if shutil.which("dpkg-deb") is None:
        print("skipped the Debian package: no dpkg-deb")
        return
    with tempfile.TemporaryDirectory(prefix="korvel-deb-") as work:
        r = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                            "-B", work], capture_output=True, text=True)
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                              text=True).stdout.strip()
        deb = os.path.join(work, "korvel_%s_%s.deb" % (version, arch))
        if r.returncode != 0 or not os.path.isfile(deb):
            problems.append("cpack made no %s:\n%s%s" % (os.path.basename(deb), r.stdout,
                                                         r.stderr))
            return
        for field, want in (("Package", "korvel"), ("Version", version), ("Architecture", arch)):
            got = subprocess.run(["dpkg-deb", "-f", deb, field], capture_output=True,
                                 text=True).stdout.strip()
            if got != want:
                problems.append("the package's %s is %r, expected %r" % (field, got, want))
        root = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        check_installed_tree(os.path.join(root, "usr"), source, problems)
        check_runs(os.path.join(root, "usr", "bin"), problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    problems = []
    with tempfile.TemporaryDirectory(prefix="korvel-prefix-") as prefix:
        r = subprocess.run(["cmake", "--install", args.build, "--prefix", prefix],
                           capture_output=True, text=True)
        if r.returncode != 0:
            problems.append("cmake --install failed:\n" + r.stdout + r.stderr)
        else:
            check_installed_tree(prefix, args.source, problems)
            check_runs(os.path.join(prefix, "bin"), problems)
            check_man_page(os.path.join(prefix, "share/man/man1/korvel.1"), problems)
    check_debian_package(args.build, args.source, args.version, problems)

    for p in problems:
        print("FAIL " + p)
    print("FAILED" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
