#!/usr/bin/env python3
"""Makes the DOS package, a zip in the FreeDOS package layout. Every path in it
is an upper-case 8.3 name, so it unpacks onto a DOS disk:

    APPINFO/KORVEL.LSM          what the package is (the LSM entry)
    BIN/KORVEL.COM              the program
    DOC/KORVEL/KORVEL.TXT       the manual
    DOC/KORVEL/LICENSE.TXT      the licence
    SOURCE/KORVEL/SOURCES.ZIP   the source tree, with its own names and modes

dos_package.py --korvel KORVEL.COM --source DIR --version 1.4 --date 2027-01-04 \
               --contact "NAME <ADDRESS>" --site URL KORVEL.ZIP

The source tree is every file below DIR but .git, what the top .gitignore
names and build folders, so a tree unpacked from an archive, without .git or
git, makes the same package. Every entry of both zips carries the release date,
so the same tree makes the same zip.
"""

import argparse
import fnmatch
import io
import os
import stat
import sys
import zipfile

# The fields of FreeDOS's own packages, in their order. Description is the
# one line that package lists show; Summary says more.
LSM_FIELDS = (
    ("Title", "KORVEL"),
    ("Version", "{version}"),
    ("Entered-date", "{date}"),
    ("Description", "Works out a date and stores it for the batch file that ran it"),
    ("Summary", "KORVEL sets an environment variable, or writes a batch file, with today's"
                " date moved back to a weekday or on by days, as MMDD, YYMMDD or the"
                " weekday's name, and tells a file's age against it; ERRORLEVEL says"
                " whether it was stored."),
    ("Keywords", "date, batch, environment, errorlevel, weekday"),
    ("Author", "{contact}"),
    ("Maintained-by", "{contact}"),
    ("Primary-site", "{site}"),
    ("Original-site", "{site}"),
    ("Platforms", "DOS (386 or later, DOS 2 or later)"),
    ("Copying-policy", "MIT"),
)


def dos_text(data):
    """Line ends made CR LF, whatever they were."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def lsm(**values):
    lines = ["Begin3"] + ["%-15s %s" % (name + ":", value.format(**values))
                          for name, value in LSM_FIELDS] + ["End"]
    return dos_text("\n".join(lines).encode("ascii") + b"\n")


def ignore_patterns(source):
    """The patterns of the top .gitignore as (anchored, parts, folders only). Only
    the forms it uses are read; any other would be misread, so it stops the package."""
    patterns = []
    with open(os.path.join(source, ".gitignore")) as f:
        for line in f.read().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("!") or "**" in line or "\\" in line:
                raise SystemExit(".gitignore: %r is a form dos_package.py does not read" % line)
            folders_only = line.endswith("/")
            line = line.rstrip("/")
            # A slash before the end anchors the pattern at the top; else it names any level.
            patterns.append(("/" in line, line.lstrip("/").split("/"), folders_only))
    return patterns


def ignored(path, is_folder, patterns):
    """Whether git would ignore the path (relative, / between parts) itself."""
    parts = path.split("/")
    for anchored, pattern, folders_only in patterns:
        if folders_only and not is_folder:
            continue
        if anchored:
            matched = len(pattern) == len(parts) and all(map(fnmatch.fnmatchcase, parts, pattern))
        else:
            matched = fnmatch.fnmatchcase(parts[-1], pattern[0])
        if matched:
            return True
    return False


def source_files(source):
    """The files of the tree, sorted, as relative paths with / between parts."""
    patterns = ignore_patterns(source)
    names = []
    for folder, subfolders, files in os.walk(source):
        relative = os.path.relpath(folder, source).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        # A folder holding CMakeCache.txt is a build folder, whatever its name.
        subfolders[:] = [d for d in subfolders if d != ".git"
                         and not ignored(prefix + d, True, patterns)
                         and not os.path.isfile(os.path.join(folder, d, "CMakeCache.txt"))]
        names += [prefix + n for n in files
                  if n != ".git" and not ignored(prefix + n, False, patterns)]
    return sorted(names)


def entry(name, stamp, executable=False):
    info = zipfile.ZipInfo(name, stamp)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
    return info


def sources_zip(source, stamp):
    """SOURCES.ZIP: the source tree under its own names, executable bits kept."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name in source_files(source):
            path = os.path.join(source, name)
            archive.writestr(entry(name, stamp, os.stat(path).st_mode & 0o111 != 0), read(path))
    return data.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def release_stamp(date):
    """The zip entries' date and time: noon of the release day, YYYY-MM-DD."""
    year, month, day = (int(part) for part in date.split("-"))
    return (year, month, day, 12, 0, 0)


def write_zip(output, entries, stamp, executables=()):
    """The entries (name, bytes), all of the stamp, into the zip; a run that
    fails leaves no partial zip under the output's name."""
    partial = output + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in entries:
            archive.writestr(entry(name, stamp, name in executables), data)
    os.replace(partial, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvel", required=True, help="KORVEL.COM")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("--contact", required=True, help="the maintainers: NAME <ADDRESS>")
    parser.add_argument("--site", required=True, help="where the package is published")
    parser.add_argument("output")
    args = parser.parse_args()

    stamp = release_stamp(args.date)
    entries = [
        ("APPINFO/KORVEL.LSM", lsm(version=args.version, date=args.date, contact=args.contact,
                                    site=args.site)),
        ("BIN/KORVEL.COM", read(args.korvel)),
        ("DOC/KORVEL/KORVEL.TXT", read(os.path.join(args.source, "doc", "KORVEL.TXT"))),
        ("DOC/KORVEL/LICENSE.TXT", dos_text(read(os.path.join(args.source, "LICENSE")))),
        ("SOURCE/KORVEL/SOURCES.ZIP", sources_zip(args.source, stamp)),
    ]

    write_zip(args.output, entries, stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
