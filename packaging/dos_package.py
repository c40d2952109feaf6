#!/usr/bin/env python3
"""Makes the DOS package, a zip in the FreeDOS package layout:

    APPINFO/KORVEL.LSM      what the package is (the LSM entry)
    BIN/KORVEL.COM          the program
    DOC/KORVEL/KORVEL.TXT   the manual
    DOC/KORVEL/LICENSE.TXT  the licence
    SOURCE/KORVEL/...       the source tree: the files git tracks

dos_package.py --korvel KORVEL.COM --source DIR --version 1.2 --date 2026-12-23 OUT.zip

Every entry carries the release date, so the same tree makes the same zip.
"""

import argparse
import os
import subprocess
import sys
import zipfile

LSM_FIELDS = (
    ("Title", "KORVEL"),
    ("Version", "{version}"),
    ("Entered-date", "{date}"),
    ("Description", "Works out a date and stores it for the batch file that ran it"),
    ("Keywords", "date, batch, environment, errorlevel, weekday"),
    ("Author", "KORVEL developers"),
    ("Maintained-by", "KORVEL developers"),
    ("Platforms", "DOS (386 or later, DOS 3 or later)"),
    ("Copying-policy", "MIT"),
)


def dos_text(data):
    """Line ends made CR LF, whatever they were."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def lsm(version, date):
    lines = ["Begin3"] + ["%-15s %s" % (name + ":", value.format(version=version, date=date))
                          for name, value in LSM_FIELDS] + ["End"]
    return dos_text("\n".join(lines).encode("ascii") + b"\n")


def tracked_files(source):
    """The tracked files of the tree as they are now, build output never among them."""
    listing = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                             capture_output=True).stdout
    names = [n for n in listing.decode("utf-8").split("\0") if n]
    return sorted(n for n in names if os.path.isfile(os.path.join(source, n)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvel", required=True, help="KORVEL.COM")
    parser.add_argument("--source", required=True, help="the source tree (a git work tree)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("output")
    args = parser.parse_args()

    year, month, day = (int(part) for part in args.date.split("-"))
    stamp = (year, month, day, 12, 0, 0)

    entries = [
        ("APPINFO/KORVEL.LSM", lsm(args.version, args.date)),
        ("BIN/KORVEL.COM", read(args.korvel)),
        ("DOC/KORVEL/KORVEL.TXT", read(os.path.join(args.source, "doc", "KORVEL.TXT"))),
        ("DOC/KORVEL/LICENSE.TXT", dos_text(read(os.path.join(args.source, "LICENSE")))),
    ]
    entries += [("SOURCE/KORVEL/" + name, read(os.path.join(args.source, name)),
                 os.stat(os.path.join(args.source, name)).st_mode & 0o777)
                for name in tracked_files(args.source)]

    partial = args.output + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, *mode in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if mode and mode[0] & 0o111 else 0o644) << 16
            archive.writestr(info, data)
    os.replace(partial, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
