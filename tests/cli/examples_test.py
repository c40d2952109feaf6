"""The documents' examples: every command that README.md, doc/KORVEL.TXT and
doc/korvel.1 show is a row of tests/support/doc_examples.py, what its line
says it stores (NAME=VALUE) or ends with (status n) is what the row holds, and
every row is shown somewhere; then each row runs in the built korvel on the
documents' day, as tests/cli/cli_test.py runs its cases, and each shell script
of the man page runs whole.

    examples_test.py KORVEL SOURCE

The DOS examples run in DOSBox as well (tests/dos/suite_examples.py).
"""

import datetime
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import doc_examples  # noqa: E402
from cli_test import Case, Program, run_case, set_lines  # noqa: E402
from host_runs import faked_clock_env, usage_text  # noqa: E402


def document_problems(source):
    problems = []
    shown = set()
    for document, examples in doc_examples.document_examples(source).items():
        for line, command, rest in examples:
            where = "%s:%d: %s" % (document, line, command)
            row = doc_examples.TABLE.get(command)
            if row is None:
                problems.append("%s: no row of tests/support/doc_examples.py" % where)
                continue
            shown.add(command)
            pairs, status = doc_examples.claims(rest)
            for name, value in pairs.items():
                if row.stored.get(name) != value:
                    problems.append("%s: the document says %s=%s, the row %s" %
                                    (where, name, value, row.stored))
            statuses = (row.status, row.full[1] if row.full else row.status)
            if status is not None and status not in statuses:
                problems.append("%s: the document says status %d, the row %s" %
                                (where, status, " or ".join(map(str, sorted(set(statuses))))))
    for row in doc_examples.ROWS:
        if row.command not in shown:
            problems.append("%s: a row that no document shows" % row.command)
    return problems


def case(row, usage):
    """The row as a command-line case on the host."""
    setup = {name: stamp.strftime("%Y-%m-%d %H:%M:%S") for name, stamp in row.files.items()}
    made = {}
    if row.name and not row.prints:
        made[row.name + ".bat"] = set_lines(*row.stored.items())
    err = b"".join(b"korvel: %s\n" % e.encode() for e in row.errors)
    if row.errors:
        err += usage
    return Case(row.command, doc_examples.TODAY.isoformat(), row.host_args(), row.status,
                out=row.out_begins if row.out is None else row.out, err=err, files=made,
                stdin=row.keys or b"", setup=setup, only=sorted(setup) + sorted(made),
                out_begins=row.out is None, banner=row.banner)


def script_problems(korvel, source):
    """Each script of the man page, run by dash in an empty folder with korvel on
    the PATH, prints what doc_examples.SCRIPTS says; a script without an entry
    fails."""
    problems = []
    scripts = doc_examples.man_scripts(source)
    for lines in scripts:
        want = doc_examples.SCRIPTS.get(lines[0])
        if want is None:
            problems.append("the man page's script %r: no entry in doc_examples.SCRIPTS" % lines[0])
            continue
        with tempfile.TemporaryDirectory(prefix="korvel-script-") as folder:
            env = {"PATH": os.path.dirname(korvel) + os.pathsep + os.environ["PATH"]}
            env = faked_clock_env(datetime.datetime.combine(doc_examples.TODAY,
                                                            datetime.time(12)), env)
            # dash: the POSIX shell of Debian's sh, and no more than POSIX
            r = subprocess.run(["dash", "-c", "\n".join(lines)], cwd=folder, env=env,
                               capture_output=True, timeout=60)
        if (r.returncode, r.stdout) != (0, want):
            problems.append("the man page's script %r: status %d, printed %r, expected %r (%r)"
                            % (lines[0], r.returncode, r.stdout, want, r.stderr))
    if len(scripts) != len(doc_examples.SCRIPTS):
        problems.append("the man page shows %d scripts, doc_examples.SCRIPTS has %d"
                        % (len(scripts), len(doc_examples.SCRIPTS)))
    return problems


def main():
    korvel, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    problems = document_problems(source) + script_problems(korvel, source)
    for p in problems:
        print("FAIL " + p)
    counts = {d: len(e) for d, e in doc_examples.document_examples(source).items()}
    print("%d examples in the documents %s, %d rows" % (sum(counts.values()), counts,
                                                         len(doc_examples.ROWS)))
    usage = usage_text(korvel, "korvel")
    failed = 0
    for row in doc_examples.ROWS:
        c = case(row, usage)
        found = run_case(Program(korvel, "korvel", usage), c)
        if found:
            failed += 1
            print("FAIL %s: korvel %s, stdin %r" % (row.command, c.args, c.stdin))
            for p in found:
                print("   " + p)
    print("%d of %d rows ran as the documents say" % (len(doc_examples.ROWS) - failed,
                                                      len(doc_examples.ROWS)))
    return 1 if problems or failed else 0


if __name__ == "__main__":
    sys.exit(main())
