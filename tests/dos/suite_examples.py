"""The documents' DOS examples (tests/support/doc_examples.py) run by a batch
file as the documents write them, on the documents' day: the status, what
the shell then sees and the batch file of ENVtype 3; an example near a full
environment in a session of its own; and the README's quick-start batch file,
line for line."""

import doc_examples
import expect
from dosrun import Session

DRIVE = "C:\\"


def dos_name(name):
    """Where a fixture named as the example names it lies on drive C:."""
    name = name.upper()
    return name[len(DRIVE):] if name.startswith(DRIVE) else name


def add_row(s, row):
    b = s.main
    for name, stamp in row.files.items():
        s.fixture(dos_name(name), b"fixture\r\n", stamp)
    names = (row.name + "F", row.name, row.name + "2") if row.name else ()
    b.clear(*names)
    stored, status = row.stored, row.status
    if row.full:
        room, status, count = row.full
        b.fill_environment(room, row.command)
        stored = dict(list(stored.items())[:count])
    out = None if row.out is None else row.out.replace(b"\n", b"\r\n")
    screen = None
    if row.errors:
        screen = lambda text: text.startswith("".join(  # noqa: E731
            "C:\\KORVEL.COM: %s\n" % e for e in row.errors) + "Usage: ")
    run = b.korvel(" ".join(row.words), row.command, stdin=row.keys, screen=screen is not None)
    run.expect(status=status, stdout=out, stderr=screen)
    if row.out_begins is not None:
        s.expect(run, "standard output after the banner begins with", row.out_begins,
                 lambda o: (o.after_banner(run.stdout_file) or b"")[:len(row.out_begins)])
    if row.envtype == 3 and row.name:
        s.expect_file(run, row.name + ".BAT", expect.batch_text(stored))
        b.line("call %s.BAT" % row.name)
    if names:
        s.expect_values(run, b.vars(*names), stored)


def sessions(korvel):
    dos_rows = [row for row in doc_examples.ROWS if row.dos]
    s = Session("the documents' examples", doc_examples.NOON, korvel)
    for row in dos_rows:
        if not row.full:
            add_row(s, row)
    out = [s]
    for row in dos_rows:
        if row.full:
            full = Session("near a full block: " + row.command, doc_examples.NOON, korvel)
            add_row(full, row)
            out.append(full)

    quick = Session("the README's quick start", doc_examples.NOON, korvel)
    report = b"the report\r\n"
    quick.fixture("REPORT.TXT", report, doc_examples.YESTERDAY_MORNING)
    quick.main.line(*doc_examples.quick_start(doc_examples.SOURCE))
    quick.expect_file("quick start", "R%s.TXT" % expect.digits(doc_examples.TODAY, True), report)
    out.append(quick)
    return out
