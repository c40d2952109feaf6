"""The documents' DOS examples (tests/support/doc_examples.py) run by a batch
file as the documents write them, on the documents' day: the status, what
the shell then sees and the batch file of ENVtype 3; an example near a full
environment in a session of its own; and the batch files that the documents
show, line for line: the README's quick start and those of KORVEL.TXT
section 3, each in the situations of doc_examples.BATCH_RUNS."""

import doc_examples
import expect
from dosrun import Session, dos_lines

DRIVE = "C:\\"


def dos_name(name):
    """Where a fixture named as the example names it lies on drive C:."""
    name = name.upper()
    return name[len(DRIVE):] if name.startswith(DRIVE) else name


def add_row(s, row):
    b = s.main
    for name, stamp in row.files.items():
        s.fixture(dos_name(name), doc_examples.FIXTURE, stamp)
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
    if row.banner:
        run.expect(status=status, stdout=out, stderr=screen)
    else:
        run.expect(status=status, output=out or b"", stderr=screen)
    if row.out_begins is not None:
        s.expect(run, "standard output after the banner begins with", row.out_begins,
                 lambda o: (o.after_banner(run.stdout_file) or b"")[:len(row.out_begins)])
    if row.prints:
        stored = {}  # printed, not stored
    elif row.envtype == 3 and row.name:
        batch = row.dos_batch or row.name + ".BAT"
        s.expect_file(run, batch, expect.batch_text(stored))
        b.line("call %s" % batch)
    if names:
        s.expect_values(run, b.vars(*names), stored)


def sessions(korvel):
    dos_rows = [row for row in doc_examples.ROWS if row.dos]
    # A NAME.BAT is read when the session has ended, so two rows that write
    # the same one go to sessions of their own.
    out = []
    batch_files = []
    for row in dos_rows:
        if row.full:
            continue
        name = (row.dos_batch or row.name) if row.envtype == 3 and not row.prints else None
        i = next((i for i, names in enumerate(batch_files) if name not in names), None)
        if i is None:
            i = len(out)
            title = "the documents' examples" + (" (%d)" % (i + 1) if i else "")
            out.append(Session(title, doc_examples.NOON, korvel))
            batch_files.append(set())
        if name:
            batch_files[i].add(name)
        add_row(out[i], row)
    for row in dos_rows:
        if row.full:
            full = Session("near a full block: " + row.command, doc_examples.NOON, korvel)
            add_row(full, row)
            out.append(full)

    quick = Session("the README's quick start", doc_examples.NOON, korvel)
    quick.fixture("REPORT.TXT", doc_examples.FIXTURE, doc_examples.YESTERDAY_MORNING)
    quick.main.line(*doc_examples.quick_start(doc_examples.SOURCE))
    quick.expect_file("quick start", "R%s.TXT" % expect.digits(doc_examples.TODAY, True),
                      doc_examples.FIXTURE)
    out.append(quick)
    return out + manual_batch_sessions(korvel)


def manual_batch_sessions(korvel):
    """A session for each situation of each batch file; a batch file without
    one, or a situation whose batch file the manual no longer shows, fails."""
    shown = {doc_examples.batch_key(lines): (lines, called)
             for lines, called in doc_examples.manual_batch_files(doc_examples.SOURCE)}
    runs = doc_examples.BATCH_RUNS
    out = []
    for r in runs:
        if r.first not in shown:
            continue
        lines, called = shown[r.first]
        s = Session("KORVEL.TXT: %s, %s" % (r.first, r.situation), doc_examples.NOON, korvel)
        for name, stamp in r.files.items():
            s.fixture(name, doc_examples.FIXTURE, stamp)
        for folder in r.folders:
            s.fixture(folder, None)
        s.fixture("EXAMPLE.BAT", dos_lines(lines))
        for name, called_lines in called.items():
            s.fixture(name, dos_lines(called_lines))
        b = s.main
        b.clear(*r.stored)
        if r.keys:
            b.type_ahead(r.keys)
        b.line("cls", "call EXAMPLE.BAT")
        screen = s.new_name("C", "BIN")
        b.line("SCRDUMP >%s" % screen)
        if r.shows:
            s.expect(r.situation, "a line of the screen", True,
                     lambda o, f=screen, line=r.shows: line in o.screen(f).split("\n"),
                     shown=lambda o, f=screen: o.screen(f))
        if r.stored:
            s.expect_values(r.situation, b.vars(*r.stored), r.stored)
        for name in r.made:
            s.expect_file(r.situation, name, doc_examples.FIXTURE)
        out.append(s)
    without = sorted(set(shown) - {r.first for r in runs})
    gone = sorted({r.first for r in runs} - set(shown))
    if without or gone:
        out[0].expect(None, "KORVEL.TXT's batch files without a situation; situations of none",
                      ([], []), lambda o: (without, gone))
    return out
