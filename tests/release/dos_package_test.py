#!/usr/bin/env python3
"""The DOS package as a user gets it: korvel-VERSION-dos.zip unpacked into a
fresh folder, which becomes drive C: in DOSBox, and BIN\\KORVEL.COM run from
there; the zip's layout and its LSM entry.

    dos_package_test.py --zip ZIP --source SOURCE --version 1.2
"""

import argparse
import datetime
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import dosrun  # noqa: E402
import expect  # noqa: E402

TODAY = datetime.date(2026, 12, 22)  # a Tuesday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))


PROGRAM_ENTRIES = ("APPINFO/KORVEL.LSM", "BIN/KORVEL.COM", "DOC/KORVEL/KORVEL.TXT",
                   "DOC/KORVEL/LICENSE.TXT")
LSM_FIELDS = ("Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Platforms", "Copying-policy")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lsm_fields(data):
    """The fields between Begin3 and End, or None when the frame is missing."""
    lines = data.decode("ascii").split("\r\n")
    if lines[0] != "Begin3" or "End" not in lines:
        return None
    fields = {}
    for line in lines[1:lines.index("End")]:
        name, sep, value = line.partition(":")
        if sep:
            fields[name.strip()] = value.strip()
    return fields


def layout_problems(archive, source, version):
    problems = []
    names = archive.namelist()
    for entry in PROGRAM_ENTRIES:
        if entry not in names:
            problems.append("the zip has no %s" % entry)
    others = [n for n in names if n not in PROGRAM_ENTRIES and not n.startswith("SOURCE/KORVEL/")]
    if others:
        problems.append("entries outside the package layout: %s" % others)
    sources = [n[len("SOURCE/KORVEL/"):] for n in names if n.startswith("SOURCE/KORVEL/")]
    for needed in ("CMakeLists.txt", "LICENSE", "README.md", "doc/KORVEL.TXT", "src/front/run.cpp",
                   "src/platform/dos/start.S"):
        if needed not in sources:
            problems.append("SOURCE/KORVEL/ lacks %s" % needed)
    built = [n for n in sources if re.match(r"build[^/]*/", n) or n.endswith((".o", ".COM"))]
    if built:
        problems.append("build output among the sources: %s" % built[:5])
    if "DOC/KORVEL/KORVEL.TXT" in names and \
            archive.read("DOC/KORVEL/KORVEL.TXT") != read(os.path.join(source, "doc/KORVEL.TXT")):
        problems.append("DOC/KORVEL/KORVEL.TXT is not doc/KORVEL.TXT")
    if "DOC/KORVEL/LICENSE.TXT" in names:
        want = read(os.path.join(source, "LICENSE")).replace(b"\n", b"\r\n")
        if archive.read("DOC/KORVEL/LICENSE.TXT") != want:
            problems.append("DOC/KORVEL/LICENSE.TXT is not LICENSE with CR LF line ends")
    if "APPINFO/KORVEL.LSM" in names:
        fields = lsm_fields(archive.read("APPINFO/KORVEL.LSM"))
        if fields is None:
            problems.append("KORVEL.LSM is not framed by Begin3 and End (CR LF lines)")
        else:
            for field in LSM_FIELDS:
                if not fields.get(field):
                    problems.append("KORVEL.LSM has no %s" % field)
            if fields.get("Version") != version:
                problems.append("KORVEL.LSM gives version %r, the build %r"
                                % (fields.get("Version"), version))
            if not re.fullmatch(r"\d{4}-\d\d-\d\d", fields.get("Entered-date", "")):
                problems.append("Entered-date %r is no YYYY-MM-DD" % fields.get("Entered-date"))
    return problems


def banner_version(output):
    """1.2 of "KORVEL  1.2 (c) ..."."""
    m = re.match(rb"KORVEL +(\S+) ", output or b"")
    return m.group(1).decode() if m else None


def session(archive, version, host):
    """A DOSBox start whose drive C: holds the unpacked zip and nothing of the tests'
    own KORVEL.COM. `host`: the build's korvel, whose usage text for the name DOS
    gives (the path the program was started by) the help must show, in DOS lines."""
    usage = dosrun.usage_text(host, "C:\\BIN\\KORVEL.COM").replace(b"\n", b"\r\n")
    help_text = usage + b"Details: KORVEL.TXT\r\n"
    s = dosrun.Session("the unpacked DOS package", NOON)
    for info in archive.infolist():
        if not info.is_dir():
            s.fixture(info.filename.replace("/", "\\"), archive.read(info))
    b = s.main
    for form in ("/?", "-?"):
        run = b.korvel(form, "KORVEL " + form, screen=True, via="BIN\\KORVEL")
        run.expect(status=0, stdout=help_text, stderr="")
        s.expect(run, "the banner's version", version,
                 lambda o, f=run.stdout_file: banner_version(o.files.get(f)))
    b.clear("PKG")
    run = b.korvel("PKG ENV 3", "ENV 3 from the package", via="BIN\\KORVEL")
    run.expect(status=0, stdout=b"")
    s.expect_file(run, "PKG.BAT", b"set PKG=%s\r\n" % expect.digits(TODAY).encode())
    b.line("call PKG.BAT")
    s.expect_values(run, b.vars("PKG"), {"PKG": expect.digits(TODAY)})
    return s


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--korvel-host", required=True, help="the build's korvel")
    args = parser.parse_args()
    missing = dosrun.missing_tools()
    if missing:
        print(missing)
        return 1

    with zipfile.ZipFile(args.zip) as archive:
        problems = layout_problems(archive, args.source, args.version)
        for p in problems:
            print("FAIL " + p)
        ok = dosrun.run_sessions([session(archive, args.version, args.korvel_host)], 1)
    return 0 if ok and not problems else 1


if __name__ == "__main__":
    sys.exit(main())
