#!/usr/bin/env python3
"""Makes the Windows package, a zip of three files to put in one folder on
the PATH (or beside the batch files that use them):

    KORVEL.EXE      the program
    KORVEL.TXT      the manual for Windows (doc/WINDOWS.TXT), with CR LF line ends
    LICENSE.TXT     the licence, with CR LF line ends

windows_package.py --korvel KORVEL.EXE --source DIR --date 2026-12-23 OUT.zip

Every entry carries the release date, and KORVEL.EXE holds no link time, so
the same tree makes the same zip.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
from dos_package import dos_text, read, release_stamp, write_zip  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvel", required=True, help="KORVEL.EXE")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("output")
    args = parser.parse_args()

    entries = [
        ("KORVEL.EXE", read(args.korvel)),
        ("KORVEL.TXT", dos_text(read(os.path.join(args.source, "doc", "WINDOWS.TXT")))),
        ("LICENSE.TXT", dos_text(read(os.path.join(args.source, "LICENSE")))),
    ]
    write_zip(args.output, entries, release_stamp(args.date), executables=["KORVEL.EXE"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
