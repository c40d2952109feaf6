"""ENVtype 1: the variables land in the environment of the shell that ran
KORVEL, where the calling batch file finds them."""

import datetime

import expect
from dosrun import NAME_TAIL, Session

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
OVERFLOW = "Environment overflow - not modified\n"


def replaced(name, value):
    return lambda listing: [name + "=" + value if e.startswith(name + "=") else e
                            for e in listing]


def appended(*entries):
    return lambda listing: listing + list(entries)


def calling_batch(korvel):
    s = Session("ENVtype 1 in the calling batch", NOON, korvel)
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY, datetime.time(8, 30)))
    b = s.main

    # New variables follow the last string, in store order: file age, main, second.
    b.clear("DF", "D", "D2")
    before = b.set_dump()
    run = b.korvel("D SVAR 3 FILE F.TXT", "three new variables", screen=True)
    run.expect(status=0, stdout=b"", stderr="")
    s.expect_values(run, b.vars("DF", "D", "D2"), {"DF": "SAME", "D": "0229", "D2": "0303"})
    s.expect_listing(run, "SET listing: the new entries after the old ones", before,
                     b.set_dump(), appended("DF=SAME", "D=0229", "D2=0303"))

    # Existing entries are replaced where they stand; the others keep their order.
    b.set("A1", "first")
    b.set("R", "old")
    b.set("M1", "middle")
    b.set("RF", "oldfile")
    b.set("Z1", "last")
    before = b.set_dump()
    run = b.korvel("R FILE F.TXT SVAR 1", "replace in place").expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("RF", "R", "R2", "A1", "M1", "Z1"),
                    {"RF": "SAME", "R": "0229", "R2": "0301", "A1": "first", "M1": "middle",
                     "Z1": "last"})
    s.expect_listing(run, "SET listing: R and RF in place, R2 added at the end", before,
                     b.set_dump(),
                     lambda l: replaced("RF", "SAME")(replaced("R", "0229")(l)) + ["R2=0301"])

    # A longer value in place moves the strings after it up.
    b.set("W", "x")
    b.set("W9", "after")
    before = b.set_dump()
    run = b.korvel("W WD", "longer value in place").expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("W", "W9"), {"W": "THURSDAY", "W9": "after"})
    s.expect_listing(run, "SET listing: W replaced in place", before, b.set_dump(),
                     replaced("W", "THURSDAY"))

    # The name is upper-cased before it is stored.
    b.korvel_stores("low DIF -1", "LOW", {"LOW": "0228"}, "a lower-case name")

    # From a nested shell, ENVtype 1 reaches that shell only.
    inner = s.batch("INNER.BAT")
    b.clear("N")
    run = inner.korvel("N ENV 1", "ENVtype 1 in a nested shell").expect(status=0, stdout=b"")
    s.expect_values(run, inner.vars("N"), {"N": "0229"})
    b.line("command /c INNER.BAT")
    s.expect_values("after the nested shell ended", b.vars("N"), {})
    return s


def exact_capacity(korvel):
    """The entries, the closing empty string and the count word after it (0 in
    DOSBox's root block) may use the last byte of the block."""
    s = Session("ENVtype 1 at the capacity limit", NOON, korvel)
    b = s.main
    b.clear("D", "E")
    full = b.fill_environment(10)

    # D=0229 and its NUL, the closing NUL and the count word 0 fill the block
    # to its last byte: stored.
    run = b.korvel("D", "fills the block to its last byte").expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("D"), {"D": "0229"})
    stored = b.env_dump()
    s.expect_env(run, "environment block: the entry, the closing NUL, the count 0", full,
                 stored, lambda old: old.raw[:old.end] + b"D=0229\0" + b"\0" + b"\0\0")

    # No byte left for another entry: refused, the block unchanged.
    run = b.korvel("E", "no room for a new entry", screen=True)
    run.expect(status=4, stdout=b"", stderr=OVERFLOW)
    s.expect_values(run, b.vars("E", "D"), {"D": "0229"})
    s.expect_env(run, "environment block unchanged", stored, b.env_dump())

    # A replacement of the same length needs no more room ...
    run = b.korvel("D DIF 1", "same-length replacement in a full block")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("D"), {"D": "0301"})

    # ... a longer one does, and is refused.
    run = b.korvel("D WD", "longer replacement in a full block").expect(status=4, stdout=b"")
    s.expect_values(run, b.vars("D"), {"D": "0301"})
    return s


def one_byte_short(korvel):
    s = Session("ENVtype 1 one byte short", NOON, korvel)
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY, datetime.time(8, 30)))
    b = s.main
    b.clear("D", "DF", "D2")
    full = b.fill_environment(9)
    # D=0229 and its NUL, the closing NUL and the count word need one byte more.
    run = b.korvel("D", "would fill the block exactly", screen=True)
    run.expect(status=4, stdout=b"", stderr=OVERFLOW)
    s.expect_values(run, b.vars("D"), {})
    s.expect_env(run, "environment block unchanged", full, b.env_dump())
    # The first of three entries (DF) does not fit: none of them is stored.
    run = b.korvel("D FILE F.TXT SVAR 1", "no room for the first of three")
    run.expect(status=4, stdout=b"")
    s.expect_values(run, b.vars("DF", "D", "D2"), {})
    s.expect_env(run, "environment block unchanged", full, b.env_dump())
    return s


def filled_until_overflow(korvel):
    """A batch that stores one new variable after another until the block is full."""
    s = Session("ENVtype 1 filled until overflow", NOON, korvel)
    b = s.main
    names = ["V%d" % i for i in range(1, 8)]
    b.clear(*names)
    room = 40
    previous = b.fill_environment(room)
    for name in names:
        entry = len(name) + 1 + 4 + 1  # NAME=MMDD and its NUL
        fits = room - entry >= 3  # the closing NUL and the count word 0
        run = b.korvel(name, "store %s with %d bytes free" % (name, room))
        run.expect(status=0 if fits else 4, stdout=b"")
        s.expect_values(run, b.vars(name), {name: "0229"} if fits else {})
        dump = b.env_dump()
        if fits:
            room -= entry
            s.expect_env(run, "the new entry after the last string", previous, dump,
                         lambda old, e=name + "=0229": old.strings + [e])
        else:
            s.expect_env(run, "environment block unchanged", previous, dump)
        previous = dump
    return s


# (label, bytes written after the closing empty string before the FEh that
# fill the rest of the block, variables set first, arguments, the new strings,
# what follows the new closing string)
TAIL_ROWS = (
    # stale bytes are no count: a count of 0 takes their place
    ("stale bytes FE FE for the count, a new entry", b"", (), "D", appended("D=0229"),
     b"\0\0"),
    ("the count 2, a new entry", b"\2\0C:\\A.COM\0C:\\B.COM\0", (), "E",
     appended("E=0229"), b"\0\0"),
    ("the count 1 and a name that runs to the end of the block", b"\1\0", (), "D DIF 1",
     replaced("D", "0301"), b"\0\0"),
    # a count of 1 and its name move whole with the end of the strings
    ("the count 1 and a name, a longer value in place", NAME_TAIL, (("W", "x"), ("W9", "after")),
     "W WD", replaced("W", "THURSDAY"), NAME_TAIL),
    ("the count 1 and a name, a shorter value in place", NAME_TAIL, (), "W",
     replaced("W", "0229"), NAME_TAIL),
    ("the count 1 and a name, a new entry", NAME_TAIL, (), "N", appended("N=0229"), NAME_TAIL),
)


def tail_moves(korvel):
    """What follows the strings, a count word and the names it counts, stays
    well-formed: a count of 1 and its name move with the end of the strings, any
    other count becomes 0; the bytes after them keep what they held."""
    s = Session("ENVtype 1 and what follows the strings", NOON, korvel)
    b = s.main
    b.clear("D", "E", "N", "W", "W9", "I")
    for label, table, sets, args, change, tail in TAIL_ROWS:
        for name, value in sets:
            b.set(name, value)
        b.write_env_tail(table)
        before = b.env_dump()
        run = b.korvel(args, label).expect(status=0, stdout=b"")
        after = b.env_dump()
        s.expect_env_tail(run, "what follows the new closing string", after, tail)
        s.expect_env(run, "environment block: the strings, the tail, then the old bytes", before,
                     after, lambda old, c=change: expect.parent_block(old, c(old.strings)))

    # A nested shell's block as DOSBox makes it: the count 1 and the shell's name.
    inner = s.batch("INNER.BAT")
    before = inner.env_dump()
    run = inner.korvel("I", "a new entry in a nested shell's block").expect(status=0, stdout=b"")
    after = inner.env_dump()
    b.line("command /c INNER.BAT")

    def old_tail(o):
        return expect.env_tail(o.env(before))

    def new_tail(o):
        block = o.env(after)
        return block.raw[block.end + 1:block.end + 1 + len(old_tail(o))]

    s.expect_true(run, "the nested shell's block holds the count 1 and a name",
                  lambda o: old_tail(o)[:2] == b"\1\0" and len(old_tail(o)) > 3,
                  shown=lambda o: o.env(before).describe())
    s.expect_true(run, "what follows the new closing string: the count and the name as they were",
                  lambda o: new_tail(o) == old_tail(o),
                  shown=lambda o: {"before": o.env(before).describe(),
                                   "after": o.env(after).describe()})
    s.expect_env(run, "nested shell's block: the strings, the tail, then the old bytes", before,
                 after, lambda old: expect.parent_block(old, appended("I=0229")(old.strings)))
    return s


def sessions(korvel):
    return [calling_batch(korvel), exact_capacity(korvel), one_byte_short(korvel),
            filled_until_overflow(korvel), tail_moves(korvel)]
