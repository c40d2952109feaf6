#!/usr/bin/env python3
"""The source tree as the DOS package carries it: SOURCE/KORVEL/SOURCES.ZIP
unpacked into an empty folder, each file with the mode its entry gives, builds
both programs with the README's commands, without git or .git, and makes the
package again.

    source_package_test.py --zip ZIP --korvel-com KORVEL.COM --korvel KORVEL

The same sources and compiler make the same KORVEL.COM, byte for byte, and a
korvel with the same help; the package made there holds the same SOURCES.ZIP,
so the sources are whole and the zip does not depend on when or from what
tree it is made.
"""

import argparse
import io
import os
import subprocess
import sys
import tempfile
import zipfile

SOURCES = "SOURCE/KORVEL/SOURCES.ZIP"

# The README's commands, without the tests and benchmarks: only the programs.
COMMANDS = (
    ["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DKORVEL_TESTS=OFF", "-DKORVEL_BENCH=OFF"],
    ["cmake", "--build", "build"],
    ["cmake", "--build", "build", "--target", "dos_package"],
)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def unpack(data, folder):
    """What unzip makes of it: the files, with the Unix modes of the entries."""
    with zipfile.ZipFile(io.BytesIO(data)) as inner:
        for info in inner.infolist():
            path = os.path.join(folder, info.filename)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(inner.read(info))
            os.chmod(path, info.external_attr >> 16 & 0o777)


def built(folder):
    """Runs the commands in the folder; the output of the first that fails, or None."""
    for command in COMMANDS:
        r = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True)
        if r.returncode != 0:
            return "%s: status %d\n%s%s" % (" ".join(command), r.returncode, r.stdout[-3000:],
                                            r.stderr[-3000:])
    return None


def help_text(korvel):
    return subprocess.run(["korvel", "--help"], executable=korvel, capture_output=True).stdout


def package_problems(folder, args, sources):
    build = os.path.join(folder, "build")
    problems = []
    com = os.path.join(build, "KORVEL.COM")
    if not os.path.isfile(com) or read(com) != read(args.korvel_com):
        problems.append("the KORVEL.COM built from SOURCES.ZIP is not the build's")
    korvel = os.path.join(build, "korvel")
    if not os.path.isfile(korvel) or help_text(korvel) != help_text(args.korvel):
        problems.append("the korvel built from SOURCES.ZIP prints another help")
    remade = os.path.join(build, os.path.basename(args.zip))
    if not os.path.isfile(remade):
        problems.append("the tree unpacked from SOURCES.ZIP made no %s" % os.path.basename(remade))
    else:
        with zipfile.ZipFile(remade) as archive:
            if archive.read(SOURCES) != sources:
                problems.append("the tree unpacked from SOURCES.ZIP packs other sources")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--zip", required=True, help="the DOS package")
    parser.add_argument("--korvel-com", required=True, help="the build's KORVEL.COM")
    parser.add_argument("--korvel", required=True, help="the build's korvel")
    args = parser.parse_args()

    with zipfile.ZipFile(args.zip) as archive:
        sources = archive.read(SOURCES)
    with tempfile.TemporaryDirectory(prefix="korvel-sources-") as folder:
        unpack(sources, folder)
        failure = built(folder)
        problems = [failure] if failure else package_problems(folder, args, sources)
    for p in problems:
        print("FAIL " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
