#!/usr/bin/env python3
"""The Linux install as a user makes it: `cmake --install BUILD --prefix DIR`
into a fresh prefix, then the installed korvel is run and the installed man
page rendered with every warning an error; every link of the installed
Markdown documents, and every document that the man page's SEE ALSO names,
is found in the installed tree; and the Debian package that CPack makes holds
the same files and passes `lintian --pedantic -I` without a single tag.

    install_test.py --build BUILD --source SOURCE --version 1.4
"""

import argparse
import datetime
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from host_runs import faked_clock_env, option_help, usage_text  # noqa: E402

BANNER = b"KORVEL  1.4 (c) KORVEL developers\n"

DOC_DIR = "share/doc/korvel"
MAN_PAGE = "share/man/man1/korvel.1.gz"
CHANGELOG = DOC_DIR + "/changelog.gz"
COPYRIGHT = DOC_DIR + "/copyright"
# The installed files, the file of the tree each is made from, and how:
# "copy" the same bytes (compressed where the name ends in .gz), "links" a
# Markdown document whose links alone name the installed files, "made" checked
# by its own rule (the changelog in Debian's form, the licence in the copyright
# file). A link of a tree document to one of these origins must name the file
# installed from it.
INSTALLED = {
    "bin/korvel": (None, "made"),
    MAN_PAGE: ("doc/korvel.1", "copy"),
    DOC_DIR + "/README.md": ("README.md", "links"),
    DOC_DIR + "/CONTRIBUTING.md": ("CONTRIBUTING.md", "links"),
    DOC_DIR + "/DESIGN.md": ("doc/DESIGN.md", "links"),
    DOC_DIR + "/KORVEL.TXT": ("doc/KORVEL.TXT", "copy"),
    CHANGELOG: ("CHANGELOG.md", "made"),
    COPYRIGHT: ("LICENSE", "made"),
}
# The licence is in the copyright file, not beside it; the documents lie in
# one folder (lintian: repeated-path-segment for doc/ in it).
NOT_INSTALLED = (DOC_DIR + "/LICENSE", DOC_DIR + "/doc")
# A Markdown link's target: "[text](TARGET)", or a reference "[name]: TARGET".
LINK = re.compile(r"\]\(([^)\s]*)\)|^\[[^\]]+\]:\s*(\S+)", re.M)

TODAY = datetime.date(2026, 12, 22)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_installed(bin_dir, args, cwd):
    """Runs korvel found through PATH, so its name is korvel, at noon of TODAY."""
    env = faked_clock_env(datetime.datetime.combine(TODAY, datetime.time(12)),
                          {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "TZ": "UTC"})
    return subprocess.run(["korvel"] + args, capture_output=True, cwd=cwd, env=env, timeout=60)


def installed_text(path):
    """The file's bytes, uncompressed when its name ends in .gz."""
    return gzip.decompress(read(path)) if path.endswith(".gz") else read(path)


def check_installed_tree(prefix, source, version, problems):
    for name, (origin, how) in INSTALLED.items():
        path = os.path.join(prefix, name)
        if not os.path.isfile(path):
            problems.append("%s was not installed" % name)
        elif how == "copy" and installed_text(path) != read(os.path.join(source, origin)):
            problems.append("%s differs from %s" % (name, origin))
        elif how == "links":
            check_links(prefix, name, source, problems)
    for name in NOT_INSTALLED:
        if os.path.exists(os.path.join(prefix, name)):
            problems.append("%s was installed" % name)
    if os.path.isfile(os.path.join(prefix, CHANGELOG)):
        check_changelog(installed_text(os.path.join(prefix, CHANGELOG)).decode(), source,
                        version, problems)
    if os.path.isfile(os.path.join(prefix, COPYRIGHT)):
        check_copyright(read(os.path.join(prefix, COPYRIGHT)).decode(), source, problems)
    if os.path.isfile(os.path.join(prefix, MAN_PAGE)):
        check_see_also(prefix, source, problems)


def links(text):
    """The targets of the Markdown links, in their order."""
    return [m.group(1) if m.group(1) is not None else m.group(2) for m in LINK.finditer(text)]


def without_links(text):
    return LINK.sub("(link)", text)


def check_links(prefix, name, source, problems):
    """The installed document is its tree document but for the link targets;
    each relative link names a file that is installed, and the one installed
    from the file that the tree document's link names."""
    origin = INSTALLED[name][0]
    with open(os.path.join(source, origin)) as f:
        tree_text = f.read()
    with open(os.path.join(prefix, name)) as f:
        text = f.read()
    if without_links(text) != without_links(tree_text):
        problems.append("%s differs from %s in more than its links" % (name, origin))
        return
    made_from = {o: n for n, (o, _) in INSTALLED.items() if o}
    for tree_target, target in zip(links(tree_text), links(text)):
        if re.match(r"[a-z][a-z0-9+.-]*:|#", target):  # a URL, or a place in the document
            if target != tree_target:
                problems.append("%s: the link %s became %s" % (name, tree_target, target))
            continue
        path, _, anchor = target.partition("#")
        tree_path, _, tree_anchor = tree_target.partition("#")
        installed = os.path.normpath(os.path.join(os.path.dirname(name), path))
        tree_file = os.path.normpath(os.path.join(os.path.dirname(origin), tree_path))
        if not os.path.isfile(os.path.join(prefix, installed)):
            problems.append("%s links %s, which is not installed (%s)" % (name, target, installed))
        elif made_from.get(tree_file) != installed or anchor != tree_anchor:
            problems.append("%s links %s where the tree's %s links %s" % (name, target, origin,
                                                                           tree_target))


def check_see_also(prefix, source, problems):
    """Every file of the tree or of the installed documents that the man page's
    SEE ALSO names is in the installed documents' folder, and every path it
    names (/usr/..., or under the prefix) is in the installed tree."""
    page = installed_text(os.path.join(prefix, MAN_PAGE)).decode()
    body = page.split("\n.SH SEE ALSO\n", 1)[-1].split("\n.SH ", 1)[0]
    words = [w.rstrip(".") for w in re.findall(r"[^\s,;:()]+",
                                                 re.sub(r"^\.[A-Z]+ ?", "", body, flags=re.M))]
    documents = {os.path.basename(n) for n in INSTALLED if n.startswith(DOC_DIR + "/")}
    for folder in (source, os.path.join(source, "doc")):
        documents |= {n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))}
    for word in words:
        if "/" in word:
            path = os.path.join(prefix, re.sub(r"^/usr/", "", word))
            if not os.path.exists(path):
                problems.append("korvel.1's SEE ALSO names %s, which is not installed" % word)
        elif word in documents and not os.path.isfile(os.path.join(prefix, DOC_DIR, word)):
            problems.append("korvel.1's SEE ALSO names %s, which is not in %s" % (word, DOC_DIR))


def check_changelog(text, source, version, problems):
    """Debian's form, newest first, one entry for each release that CHANGELOG.md
    names, the first of them this version."""
    with open(os.path.join(source, "CHANGELOG.md")) as f:
        releases = re.findall(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", f.read(), re.M)
    entries = re.findall(r"^korvel \((\S+)\) unstable; urgency=medium$", text, re.M)
    trailers = re.findall(r"^ -- [^<>]+ <[^@<>]+@[^<>]+>  (\w{3}), (\d+) (\w{3}) (\d{4}) "
                          r"00:00:00 \+0000$", text, re.M)
    if not releases or entries != [v for v, _ in releases] or len(trailers) != len(entries):
        problems.append("changelog.gz: entries %s with %d trailers, CHANGELOG.md's releases %s"
                        % (entries, len(trailers), releases))
        return
    if entries[0] != version:
        problems.append("changelog.gz begins with %s, not the build's %s" % (entries[0], version))
    for (_, iso), trailer in zip(releases, trailers):
        date = datetime.date.fromisoformat(iso)
        want = (date.strftime("%a"), str(date.day), date.strftime("%b"), str(date.year))
        if trailer != want:
            problems.append("changelog.gz dates %s as %s" % (iso, " ".join(trailer)))
    bad = [line for line in text.splitlines() if line and not line.startswith(("korvel (", "  "))
           and not line.startswith(" -- ")]
    if bad:
        problems.append("changelog.gz: lines outside Debian's form: %s" % bad[:3])


def check_copyright(text, source, problems):
    """The machine-readable form, its licence the terms of LICENSE."""
    with open(os.path.join(source, "LICENSE")) as f:
        licence = f.read()
    title, holder, terms = re.match(r"(\S+)[^\n]*\n+Copyright \(c\) ([^\n]+)\n+(.*\S)",
                                    licence, re.S).groups()
    paragraphs = text.split("\n\n")
    header = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    if not paragraphs[0].startswith(header):
        problems.append("copyright: its first paragraph names no format: %r" % paragraphs[0])
    want = "Files: *\nCopyright: %s\nLicense: %s\n" % (holder, title) + "\n".join(
        " " + (line or ".") for line in terms.split("\n")) + "\n"
    if paragraphs[1:] != [want]:
        problems.append("copyright: %r, expected %r" % (paragraphs[1:], want))


def check_runs(bin_dir, problems):
    # The usage text as the build's own korvel prints it under the same name.
    korvel = os.path.join(bin_dir, "korvel")
    help_text = BANNER + usage_text(korvel, "korvel") + option_help(korvel) + \
        b"Manual: man korvel\n"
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
    r = subprocess.run(["groff", "-man", "-ww", "-z"], input=installed_text(page),
                       capture_output=True)
    r.stderr = r.stderr.decode()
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
        check_installed_tree(os.path.join(root, "usr"), source, version, problems)
        check_runs(os.path.join(root, "usr", "bin"), problems)
        check_lintian(deb, problems)


def check_lintian(deb, problems):
    """Any tag of lintian fails, the pedantic and informational ones too; what it
    prints besides its tags (running as root, say) does not. Its temporary
    folders go into one of the test's own, which goes with it."""
    if shutil.which("lintian") is None:
        problems.append("no lintian to check the Debian package (scripts/setup.sh installs it)")
        return
    with tempfile.TemporaryDirectory(prefix="korvel-lintian-") as work:
        r = subprocess.run(["lintian", "--pedantic", "-I", deb], capture_output=True, text=True,
                           env=dict(os.environ, TMPDIR=work))
    tags = [line for line in r.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    if tags or r.returncode != 0:
        problems.append("lintian --pedantic -I: status %d\n%s%s"
                        % (r.returncode, r.stdout, r.stderr))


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
            check_installed_tree(prefix, args.source, args.version, problems)
            check_runs(os.path.join(prefix, "bin"), problems)
            check_man_page(os.path.join(prefix, MAN_PAGE), problems)
    check_debian_package(args.build, args.source, args.version, problems)

    for p in problems:
        print("FAIL " + p)
    print("FAILED" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
