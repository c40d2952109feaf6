#!/usr/bin/env python3
"""The same tree makes the same Debian package, byte for byte. The tree is
copied into two folders of other names and depths, as the DOS package's
SOURCES.ZIP takes it (no .git, so a tree unpacked from an archive is tested as
a clone is); the second copy's files are dated a day earlier and it is built
out of its tree. In each, korvel and the package are built with the README's
commands, under the usual umask 022. Every entry of the package carries
midnight UTC of the release day.

Made once more under umask 027, the package holds the same members, byte for
byte: only the modes in the headers of its outer ar archive, which dpkg does
not read, follow the umask of the packing.

    reproducible_test.py --source DIR --date YYYY-MM-DD
"""

import argparse
import datetime
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "..", "packaging"))
from dos_package import source_files  # noqa: E402

# Only what the package holds: the DOS and Windows programs and the tests are
# not in it.
CONFIGURE = ["-G", "Ninja", "-DKORVEL_TESTS=OFF", "-DKORVEL_BENCH=OFF", "-DKORVEL_DOS=OFF",
             "-DKORVEL_WINDOWS=OFF"]
DAY = 24 * 60 * 60


def copy_tree(source, folder, shift):
    """The tree's files into the folder, their times moved by `shift` seconds."""
    for name in source_files(source):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy2(os.path.join(source, name), path)
        stat = os.stat(path)
        os.utime(path, (stat.st_atime + shift, stat.st_mtime + shift))


def run(commands, umask):
    """The output of the first command that fails, or None."""
    # The package's date must come from the tree, not from the caller.
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    for command in commands:
        r = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, preexec_fn=lambda: os.umask(umask))
        if r.returncode != 0:
            return "%s: status %d\n%s%s" % (" ".join(command), r.returncode, r.stdout[-3000:],
                                            r.stderr[-3000:])
    return None


def package(build, umask):
    """The package made in the build folder under the umask: its bytes, or why
    there are none."""
    failure = run([["cmake", "--build", build, "--target", "package"]], umask)
    if failure:
        return None, failure
    debs = [n for n in os.listdir(build) if n.endswith(".deb")]
    if len(debs) != 1:
        return None, "%s holds the packages %s, not one" % (build, debs)
    with open(os.path.join(build, debs[0]), "rb") as f:
        return f.read(), None


def build_package(tree, build):
    failure = run([["cmake", "-S", tree, "-B", build] + CONFIGURE,
                   ["cmake", "--build", build, "-j", "4"]], 0o022)
    return (None, failure) if failure else package(build, 0o022)


def ar_members(data):
    """[(name, date, mode, bytes)] of an ar archive, as a .deb is one."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("no ar archive")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().strip().rstrip("/"), int(header[16:28]),
                        header[40:48].decode().strip(), data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def entries(data):
    """{name: (date, mode, owner, group, digest)} of a tar member of the package."""
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return {i.name: (i.mtime, oct(i.mode), i.uname, i.gname,
                         hashlib.sha256(archive.extractfile(i).read()).hexdigest()
                         if i.isfile() else None) for i in archive.getmembers()}


def differences(first, second):
    """What differs between two packages, member by member and entry by entry,
    the modes of the members aside."""
    one, two = ({n: (d, b) for n, d, _, b in ar_members(p)} for p in (first, second))
    found = []
    for name in sorted(set(one) | set(two)):
        a, b = one.get(name), two.get(name)
        if a == b:
            continue
        if a is None or b is None or ".tar." not in name:
            found.append("%s: %s / %s" % (name, a and a[0], b and b[0]))
            continue
        ea, eb = entries(a[1]), entries(b[1])
        found += ["%s %s: %s / %s" % (name, entry, ea.get(entry), eb.get(entry))
                  for entry in sorted(set(ea) | set(eb)) if ea.get(entry) != eb.get(entry)]
        if a[0] != b[0]:
            found.append("%s is dated %d / %d" % (name, a[0], b[0]))
        if ea == eb:
            found.append("%s: the same entries in other bytes (the compressor's header?)" % name)
    return found


def date_problems(package, epoch):
    problems = []
    for name, date, _, data in ar_members(package):
        if date != epoch:
            problems.append("the member %s is dated %d, not %d" % (name, date, epoch))
        if ".tar." in name:
            problems += ["%s in %s is dated %d, not %d" % (entry, name, e[0], epoch)
                         for entry, e in entries(data).items() if e[0] != epoch]
    return problems


def compare(first, second, what, whole=True):
    """`whole`: the packages' bytes; else their members' bytes alone (not the
    modes in the ar headers)."""
    if whole and first == second or not whole and \
            [m[3] for m in ar_members(first)] == [m[3] for m in ar_members(second)]:
        return []
    return ["%s:\n    %s" % (what, "\n    ".join(differences(first, second) or
                                                 ["nowhere but in the members' modes"]))]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    args = parser.parse_args()
    release = datetime.datetime.combine(datetime.date.fromisoformat(args.date), datetime.time(),
                                        datetime.timezone.utc)

    with tempfile.TemporaryDirectory(prefix="korvel-reproducible-") as work:
        first_tree = os.path.join(work, "a", "korvel")
        second_tree = os.path.join(work, "another", "folder", "korvel-tree")
        second_build = os.path.join(work, "another", "out")
        copy_tree(args.source, first_tree, 0)
        copy_tree(args.source, second_tree, -DAY)
        first, failure = build_package(first_tree, os.path.join(first_tree, "build"))
        if not failure:
            second, failure = build_package(second_tree, second_build)
        if not failure:
            third, failure = package(second_build, 0o027)
    if failure:
        problems = [failure]
    else:
        problems = compare(first, second, "the two packages differ")
        problems += date_problems(first, int(release.timestamp()))
        problems += compare(first, third, "under umask 027 the package holds other members",
                            whole=False)

    for p in problems:
        print("FAIL " + p)
    print("FAILED" if problems else "passed: %d bytes, the same twice" % len(first))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
