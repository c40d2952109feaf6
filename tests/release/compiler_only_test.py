#!/usr/bin/env python3
"""A build with nothing but the compiler, CMake and Ninja: GoogleTest (with
GoogleMock) and Google Benchmark hidden from CMake, the README's two commands
configure and build both programs, the configure output says that the tests
and the benchmark were left out and why, and no test is registered. Asked for
by name, each part needs its library again: the configure fails.

    compiler_only_test.py --source SOURCE --korvel-com KORVEL.COM

The KORVEL.COM made there is the build's own, byte for byte.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HIDDEN = ["-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON",
          "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]
LEFT_OUT = ("Not building the tests: GTest not found",
            "Not building the benchmark: benchmark not found")
# A part asked for by name, and what its configure must then fail on.
REQUIRED = ((["-DKORVEL_TESTS=ON"], "GTest"), (["-DKORVEL_BENCH=ON"], "benchmark"))


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--korvel-com", required=True, help="the build's KORVEL.COM")
    args = parser.parse_args()
    source = os.path.abspath(args.source)

    problems = []
    with tempfile.TemporaryDirectory(prefix="korvel-compiler-only-") as work:
        build = os.path.join(work, "build")
        r = run(["cmake", "-S", source, "-B", build, "-G", "Ninja"] + HIDDEN, work)
        if r.returncode != 0:
            problems.append("configure failed:\n" + r.stdout[-3000:] + r.stderr[-3000:])
        else:
            for line in LEFT_OUT:
                if line not in r.stdout:
                    problems.append("the configure output lacks %r:\n%s" % (line, r.stdout))
            r = run(["cmake", "--build", build], work)
            if r.returncode != 0:
                problems.append("build failed:\n" + r.stdout[-3000:] + r.stderr[-3000:])
            for program in ("korvel", "KORVEL.COM"):
                if not os.path.isfile(os.path.join(build, program)):
                    problems.append("the build made no %s" % program)
            com = os.path.join(build, "KORVEL.COM")
            if os.path.isfile(com) and read(com) != read(args.korvel_com):
                problems.append("its KORVEL.COM is not the build's")
            r = run(["ctest", "--test-dir", build, "-N"], work)
            if "Total Tests: 0" not in r.stdout:
                problems.append("tests registered without GoogleTest:\n" + r.stdout[-2000:])
        for options, package in REQUIRED:
            folder = os.path.join(work, "asked-" + package)
            r = run(["cmake", "-S", source, "-B", folder, "-G", "Ninja"] + HIDDEN + options,
                    work)
            if r.returncode == 0 or package not in r.stderr:
                problems.append("%s with %s hidden: status %d, expected a failure naming it\n%s"
                                % (" ".join(options), package, r.returncode, r.stderr[-2000:]))

    for p in problems:
        print("FAIL " + p)
    print("FAILED" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
