#!/usr/bin/env python3
"""The DOS package as a user gets it: KORVEL.ZIP unpacked into a
fresh folder, which becomes drive C: in DOSBox, and BIN\\KORVEL.COM run from
there; the zip's layout, its names (each one DOS can hold), its LSM entry and
the source tree in SOURCE\\KORVEL\\SOURCES.ZIP.

    dos_package_test.py --zip ZIP --source SOURCE --version 1.4
"""

import argparse
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import dosrun  # noqa: E402
import expect  # noqa: E402

TODAY = datetime.date(2026, 12, 22)  # a Tuesday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))


SOURCES = "SOURCE/KORVEL/SOURCES.ZIP"
PACKAGE_ENTRIES = ("APPINFO/KORVEL.LSM", "BIN/KORVEL.COM", "DOC/KORVEL/KORVEL.TXT",
                   "DOC/KORVEL/LICENSE.TXT", SOURCES)
# Files of the tree that SOURCES.ZIP must hold, among them names DOS cannot.
NEEDED_SOURCES = ("CMakeLists.txt", "LICENSE", "README.md", "doc/KORVEL.TXT", "src/front/run.cpp",
                  "src/platform/dos/start.S", ".ci/run", ".clang-format")

# A name DOS can hold: 1 to 8 characters, then optionally a dot and 1 to 3 more,
# each an upper-case letter, a digit or one of the signs DOS allows in names.
DOS_CHAR = r"[A-Z0-9!#$%&'()@^_`{}~-]"
DOS_NAME = re.compile(r"{0}{{1,8}}(\.{0}{{1,3}})?".format(DOS_CHAR))
# The rule against names whose answer is known, so that it cannot pass everything.
DOS_NAME_CASES = (("KORVEL.COM", True), ("SOURCES.ZIP", True), ("A", True), ("~1_$.(!)", True),
                  ("korvel.com", False), ("CMakeLists.txt", False), (".ci", False),
                  ("ABCDEFGHI", False), ("KORVEL.LSMX", False), ("A.B.C", False), ("A B", False),
                  ("A.", False), ("", False))
# A FreeDOS package's name, which FDNPKG and FDIMPLES install it by.
PACKAGE_NAME = re.compile(r"[A-Z0-9_]{1,8}")
CONTACT = re.compile(r"[^<>]*\S <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>")
SITE = re.compile(r"https?://[^/\s]+\.[^/\s]+(/\S*)?")
# The fields FreeDOS's own packages carry, in their order, each with the rule its
# value keeps (version: the build's; licence: the one LICENSE's first line names).
LSM_RULES = (
    ("Title", "the package's name", lambda v, c: PACKAGE_NAME.fullmatch(v) and v == c["name"]),
    ("Version", "the build's version", lambda v, c: v == c["version"]),
    ("Entered-date", "a date YYYY-MM-DD", lambda v, c: re.fullmatch(r"\d{4}-\d\d-\d\d", v)),
    ("Description", "one line of text", lambda v, c: 0 < len(v) <= 80),
    ("Summary", "a text longer than the description", lambda v, c: len(v) > len(c["Description"])),
    ("Keywords", "words between commas", lambda v, c: re.fullmatch(r"[\w-]+(, [\w-]+)*", v)),
    ("Author", "a name and <address>", lambda v, c: CONTACT.fullmatch(v)),
    ("Maintained-by", "a name and <address>", lambda v, c: CONTACT.fullmatch(v)),
    ("Primary-site", "a URL", lambda v, c: SITE.fullmatch(v)),
    ("Original-site", "a URL", lambda v, c: SITE.fullmatch(v)),
    ("Platforms", "DOS", lambda v, c: v.split()[0] == "DOS"),
    ("Copying-policy", "the licence LICENSE names", lambda v, c: v == c["licence"]),
)
# The rules against values whose answer is known, so that they cannot pass anything.
LSM_RULE_CASES = (("Title", "KORVEL", True), ("Title", "KORVEL13", False),
                  ("Title", "korvel", False), ("Author", "KORVEL developers", False),
                  ("Author", "K <k@korvel.example>", True), ("Author", "K <k@host>", False),
                  ("Primary-site", "https://korvel.example/", True),
                  ("Primary-site", "korvel.example", False), ("Keywords", "date, batch", True),
                  ("Keywords", "date,, batch", False), ("Platforms", "DOS (386)", True),
                  ("Platforms", "Linux", False), ("Copying-policy", "MIT License", False))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lsm_fields(data):
    """The fields between Begin3 and End in their order, or None when the frame is
    missing."""
    lines = data.decode("ascii").split("\r\n")
    if lines[0] != "Begin3" or "End" not in lines:
        return None
    fields = {}
    for line in lines[1:lines.index("End")]:
        name, sep, value = line.partition(":")
        if sep:
            fields[name.strip()] = value.strip()
    return fields


def licence(source):
    """What LICENSE's first line names: "MIT" of "MIT License"."""
    with open(os.path.join(source, "LICENSE")) as f:
        return f.readline().split()[0]


def dos_path_problems(names):
    problems = ["the 8.3 rule takes %r for %s" % (name, "bad" if ok else "good")
                for name, ok in DOS_NAME_CASES if bool(DOS_NAME.fullmatch(name)) != ok]
    for name in names:
        bad = [part for part in name.split("/") if not DOS_NAME.fullmatch(part)]
        if bad:
            problems.append("%s: not an upper-case 8.3 name: %s" % (name, ", ".join(bad)))
    return problems


def executable(mode):
    return mode & 0o111 != 0


def in_build_folder(source, name):
    """Whether a folder on the file's way holds CMakeCache.txt: a build folder, which
    the package leaves out by any name, and git takes unless .gitignore names it."""
    folders = name.split("/")[:-1]
    return any(os.path.isfile(os.path.join(source, *folders[:i], "CMakeCache.txt"))
               for i in range(1, len(folders) + 1))


def git_files(source):
    """What git tracks or would track in the tree but build folders; None without
    git or a work tree."""
    if shutil.which("git") is None:
        return None
    r = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                        "--exclude-standard"], capture_output=True)
    if r.returncode != 0:
        return None
    names = r.stdout.decode("utf-8").split("\0")
    return sorted(n for n in names if n and os.path.isfile(os.path.join(source, n))
                  and not in_build_folder(source, n))


def source_problems(inner, source):
    """SOURCES.ZIP against the tree it was made from: every file with its bytes
    and its executable bit, nothing built, nothing of .git, what git would take."""
    problems = []
    names = inner.namelist()
    for needed in NEEDED_SOURCES:
        if needed not in names:
            problems.append("SOURCES.ZIP lacks %s" % needed)
    built = [n for n in names if re.match(r"build[^/]*/", n) or n.endswith((".o", ".COM"))]
    if built:
        problems.append("build output among the sources: %s" % built[:5])
    if any(".git" in n.split("/") for n in names):
        problems.append("SOURCES.ZIP holds .git")
    for info in inner.infolist():
        path = os.path.join(source, info.filename)
        if not os.path.isfile(path) or read(path) != inner.read(info):
            problems.append("SOURCES.ZIP's %s is not the tree's" % info.filename)
        elif executable(info.external_attr >> 16) != executable(os.stat(path).st_mode):
            problems.append("SOURCES.ZIP's %s has mode %o, the tree's %o"
                            % (info.filename, info.external_attr >> 16 & 0o777,
                               os.stat(path).st_mode & 0o777))
    tracked = git_files(source)
    if tracked is None:
        print("skipped the comparison with git: no git or no work tree")
    elif sorted(names) != tracked:
        problems.append("SOURCES.ZIP holds %s more and %s less than git"
                        % (sorted(set(names) - set(tracked)), sorted(set(tracked) - set(names))))
    return problems


def lsm_problems(data, context, stamps):
    """The LSM entry's fields, each read against its rule; `context`: what the values
    must agree with; `stamps`: the dates of every entry of both zips."""
    fields = lsm_fields(data)
    if fields is None:
        return ["KORVEL.LSM is not framed by Begin3 and End (CR LF lines)"]
    rules = {field: rule for field, _, rule in LSM_RULES}
    problems = ["the LSM rule for %s takes %r for %s" % (field, value, "bad" if ok else "good")
                for field, value, ok in LSM_RULE_CASES
                if bool(rules[field](value, dict(context, Description=""))) != ok]
    names = [field for field, _, _ in LSM_RULES]
    if list(fields) != names:
        problems.append("KORVEL.LSM has the fields %s, not %s" % (list(fields), names))
    context = dict(context, Description=fields.get("Description", ""))
    for field, meaning, rule in LSM_RULES:
        value = fields.get(field, "")
        if not rule(value, context):
            problems.append("KORVEL.LSM's %s is %r, not %s" % (field, value, meaning))
    if not re.fullmatch(r"\d{4}-\d\d-\d\d", fields.get("Entered-date", "")):
        return problems
    # Every entry carries the release date, so the same tree makes the same zip.
    day = tuple(int(p) for p in fields["Entered-date"].split("-"))
    other = sorted({s for s in stamps if s[:3] != day})
    if other:
        problems.append("entries dated %s, not the release date %s"
                        % (other, fields["Entered-date"]))
    return problems


def layout_problems(archive, zip_name, source, version):
    names = archive.namelist()
    problems = dos_path_problems(names)
    stem, dot, suffix = zip_name.partition(".")
    if not PACKAGE_NAME.fullmatch(stem) or suffix != "ZIP":
        problems.append("the zip is %s, not a FreeDOS package name with .ZIP" % zip_name)
    for entry in PACKAGE_ENTRIES:
        if entry not in names:
            problems.append("the zip has no %s" % entry)
    others = [n for n in names if n not in PACKAGE_ENTRIES]
    if others:
        problems.append("entries outside the package layout: %s" % others)
    stamps = [info.date_time for info in archive.infolist()]
    if SOURCES in names:
        with zipfile.ZipFile(io.BytesIO(archive.read(SOURCES))) as inner:
            problems += source_problems(inner, source)
            stamps += [info.date_time for info in inner.infolist()]
    if "DOC/KORVEL/KORVEL.TXT" in names and \
            archive.read("DOC/KORVEL/KORVEL.TXT") != read(os.path.join(source, "doc/KORVEL.TXT")):
        problems.append("DOC/KORVEL/KORVEL.TXT is not doc/KORVEL.TXT")
    if "DOC/KORVEL/LICENSE.TXT" in names:
        want = read(os.path.join(source, "LICENSE")).replace(b"\n", b"\r\n")
        if archive.read("DOC/KORVEL/LICENSE.TXT") != want:
            problems.append("DOC/KORVEL/LICENSE.TXT is not LICENSE with CR LF line ends")
    if "APPINFO/KORVEL.LSM" in names:
        context = {"name": stem, "version": version, "licence": licence(source)}
        problems += lsm_problems(archive.read("APPINFO/KORVEL.LSM"), context, stamps)
    return problems


def banner_version(output):
    """1.4 of "KORVEL  1.4 (c) ..."."""
    m = re.match(rb"KORVEL +(\S+) ", output or b"")
    return m.group(1).decode() if m else None


def session(archive, version, host):
    """A DOSBox start whose drive C: holds the unpacked zip and nothing of the tests'
    own KORVEL.COM. `host`: the build's korvel, whose usage text for the name DOS
    gives (the path the program was started by) and option lines the help must
    show, in DOS lines, with the manual where FreeDOS's installers put the package's
    DOC folder, below %DOSDIR%."""
    usage = dosrun.usage_text(host, "C:\\BIN\\KORVEL.COM")
    help_text = (usage + dosrun.option_help(host)).replace(b"\n", b"\r\n") + \
        b"Manual: %DOSDIR%\\DOC\\KORVEL\\KORVEL.TXT\r\n"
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
        problems = layout_problems(archive, os.path.basename(args.zip), args.source,
                                   args.version)
        for p in problems:
            print("FAIL " + p)
        ok = dosrun.run_sessions([session(archive, args.version, args.korvel_host)], 1)
    return 0 if ok and not problems else 1


if __name__ == "__main__":
    sys.exit(main())
