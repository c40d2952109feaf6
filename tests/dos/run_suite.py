#!/usr/bin/env python3
"""Runs one suite of the DOSBox tests: run_suite.py --korvel KORVEL.COM SUITE."""

import argparse
import importlib
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

SUITES = ("harness", "env_parent", "env_root", "env_batch", "dates", "file_age", "confirm",
          "keyboard", "errors", "shells", "examples", "capture")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--korvel", required=True, help="path of KORVEL.COM")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                        help="DOSBox starts at a time")
    parser.add_argument("--only", default="", help="run only sessions whose title holds this")
    parser.add_argument("suite", choices=SUITES)
    args = parser.parse_args()

    missing = dosrun.missing_tools()
    if missing:
        print(missing)
        return 1
    if not os.path.isfile(args.korvel):
        print("no KORVEL.COM at %s: build the target korvel_com first" % args.korvel)
        return 1

    module = importlib.import_module("suite_" + args.suite)
    sessions = [s for s in module.sessions(os.path.abspath(args.korvel)) if args.only in s.title]
    if not sessions:
        print("no session matches")
        return 1
    return 0 if dosrun.run_sessions(sessions, args.jobs) else 1


if __name__ == "__main__":
    sys.exit(main())
