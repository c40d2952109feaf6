"""ENVtype 2: the variables land in the root shell's environment, also when
KORVEL runs in a nested shell (command /c), whose own copy stays as it was."""

import datetime

import expect
from dosrun import NAME_TAIL, Session, launcher

TODAY = datetime.date(2024, 2, 29)  # a Thursday
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
NO_SPACE = "Not enough environment space"  # no line end


def without(name):
    return lambda listing: [e for e in listing if not e.startswith(name + "=")]


def moved_to_end(name, value):
    return lambda listing: without(name)(listing) + [name + "=" + value]


def in_place(name, value):
    return lambda listing: [name + "=" + value if e.startswith(name + "=") else e
                            for e in listing]


def nested(korvel):
    s = Session("ENVtype 2 from nested shells", NOON, korvel)
    s.fixture("F.TXT", b"file\r\n", datetime.datetime.combine(TODAY, datetime.time(23, 59, 58)))
    b = s.main

    # New variables reach the root block, not the nested shell's copy.
    b.clear("NF", "N", "N2")
    b.set("KEEP", "kept")
    before = b.set_dump()
    inner = s.batch("INNER1.BAT")
    inner_before = inner.env_dump()
    run = inner.korvel("N ENV 2 SVAR 1 FILE F.TXT", "three new variables from a nested shell")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, inner.vars("NF", "N", "N2", "KEEP"), {"KEEP": "kept"})
    s.expect_env(run, "the nested shell's block unchanged", inner_before, inner.env_dump())
    b.line("command /c INNER1.BAT")
    s.expect_values(run, b.vars("NF", "N", "N2", "KEEP"),
                    {"NF": "SAME", "N": "0229", "N2": "0301", "KEEP": "kept"})
    s.expect_listing(run, "root SET listing: the new entries at the end, in store order",
                     before, b.set_dump(), lambda l: l + ["NF=SAME", "N=0229", "N2=0301"])

    # An existing variable moves to the end of the root block; the nested
    # shell still sees its own old copy.
    b.set("M", "old")
    b.set("ZLAST", "last")
    before = b.set_dump()
    inner = s.batch("INNER2.BAT")
    run = inner.korvel("M ENV 2 WD", "existing variable from a nested shell")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, inner.vars("M"), {"M": "old"})
    b.line("command /c INNER2.BAT")
    s.expect_values(run, b.vars("M", "ZLAST"), {"M": "THURSDAY", "ZLAST": "last"})
    s.expect_listing(run, "root SET listing: M moved to the end", before, b.set_dump(),
                     moved_to_end("M", "THURSDAY"))

    # Two shells deep the root is still the outermost one; the middle shell
    # keeps its own copy.
    b.clear("DEEP")
    middle = s.batch("MIDDLE.BAT")
    deepest = s.batch("DEEPEST.BAT")
    run = deepest.korvel("DEEP ENV 2 DIF -1 Y", "two nested shells deep")
    run.expect(status=0, stdout=b"")
    middle.line("command /c DEEPEST.BAT")
    s.expect_values(run, middle.vars("DEEP"), {})
    b.line("command /c MIDDLE.BAT")
    s.expect_values(run, b.vars("DEEP"), {"DEEP": "240228"})
    # KORVEL run by a nested shell directly, without a batch file of its own.
    b.clear("DIRECT")
    b.line("command /c KORVEL DIRECT ENV 2 >NUL")
    s.expect_values("command /c KORVEL DIRECT ENV 2", b.vars("DIRECT"), {"DIRECT": "0229"})
    return s


def calling_batch(korvel):
    """Run by the root shell itself, ENVtype 2 edits the same block as ENVtype 1
    but moves a replaced variable to the end."""
    s = Session("ENVtype 2 in the calling batch", NOON, korvel)
    b = s.main
    b.set("P", "old")
    b.set("Q", "next")
    before = b.set_dump()
    run = b.korvel("P ENV 2", "existing variable").expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("P", "Q"), {"P": "0229", "Q": "next"})
    s.expect_listing(run, "SET listing: P moved to the end", before, b.set_dump(),
                     moved_to_end("P", "0229"))
    return s


def exact_fit(korvel):
    """The entry, its NUL, the closing NUL and the count word after it (0 in
    DOSBox's root block) may use the last byte of the block."""
    s = Session("ENVtype 2 exact fit", NOON, korvel)
    b = s.main
    b.clear("N", "O")
    full = b.fill_environment(10)
    inner = s.batch("INNER.BAT")
    run = inner.korvel("N ENV 2", "fills the root block to its last byte")
    run.expect(status=0, stdout=b"")
    refused = inner.korvel("O ENV 2", "no room left in the root block", screen=True)
    refused.expect(status=7, stdout=b"", stderr=NO_SPACE)
    b.line("command /c INNER.BAT")
    s.expect_values(run, b.vars("N", "O"), {"N": "0229"})
    s.expect_env(run, "root block: the entry at the old end, the closing NUL, the count 0", full,
                 b.env_dump(), lambda old: old.raw[:old.end] + b"N=0229\0" + b"\0" + b"\0\0")
    return s


def one_byte_short(korvel):
    s = Session("ENVtype 2 one byte short", NOON, korvel)
    b = s.main
    b.clear("N")
    full = b.fill_environment(9)
    inner = s.batch("INNER.BAT")
    run = inner.korvel("N ENV 2", "one byte too many", screen=True)
    run.expect(status=7, stdout=b"", stderr=NO_SPACE)
    b.line("command /c INNER.BAT")
    s.expect_values(run, b.vars("N"), {})
    s.expect_env(run, "root block unchanged", full, b.env_dump())
    return s


def short_after_removal(korvel):
    """A value that does not fit even in the room its old one leaves changes
    nothing: the old value stays, as it does with ENVtype 1."""
    wednesday = datetime.date(2024, 2, 28)
    s = Session("ENVtype 2 short after removing the old entry",
                datetime.datetime.combine(wednesday, datetime.time(12)), korvel)
    b = s.main
    b.set("R", "1")
    full = b.fill_environment(8)  # 8 + the 4 bytes of R=1 < the 13 that R=WEDNESDAY needs
    inner = s.batch("INNER.BAT")
    run = inner.korvel("R ENV 2 WD", "longer value than the room").expect(status=7, stdout=b"")
    s.expect_values(run, inner.vars("R"), {"R": "1"})
    b.line("command /c INNER.BAT")
    # regression: the old entry was taken out before the new one was found
    # not to fit, so %R% was empty afterwards
    s.expect_values(run, b.vars("R"), {"R": "1"})
    s.expect_env(run, "root block as it was", full, b.env_dump())
    return s


def no_root(korvel):
    """DOSBox's own shells always lead to the root; a launcher that points the
    saved Ctrl-Break address elsewhere shows that KORVEL gives up instead of
    walking on or writing somewhere, and that a segment inside a program's
    block leads to that program."""
    s = Session("ENVtype 2 when the Ctrl-Break chain leads nowhere", NOON, korvel)
    b = s.main
    for mode in (0, 1, 2, 3):
        s.fixture("LAUNCH%d.COM" % mode, launcher(mode))
    b.clear("L")
    before = b.env_dump()
    for mode, label in ((0, "the chain runs in a cycle"),
                        (1, "the chain ends at a PSP that owns no block")):
        run = b.korvel("L ENV 2", label, screen=True, via="LAUNCH%d" % mode)
        run.expect(status=8, stdout=b"", stderr="Cannot locate root environment\n")
        s.expect_values(run, b.vars("L"), {})
        s.expect_env(run, "root block unchanged", before, b.env_dump())
    # The same launcher, INT 23h left alone: the root is found.
    run = b.korvel("L ENV 2", "the launcher leaving the chain alone", via="LAUNCH2")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("L"), {"L": "0229"})
    # INT 23h inside the launcher's own block, no PSP there: the walk goes on
    # at the launcher, the owner of that block (found on DOS's MCB chain).
    b.clear("M")
    run = b.korvel("M ENV 2", "a segment inside the launcher's block", via="LAUNCH3")
    run.expect(status=0, stdout=b"")
    s.expect_values(run, b.vars("M", "L"), {"M": "0229", "L": "0229"})
    return s


# (label, whether KORVEL runs in a nested shell, bytes written after the root
# block's closing empty string before the FEh that fill the rest, variables
# set first, arguments, the new strings, what follows the new closing string)
TAIL_ROWS = (
    # stale bytes are no count: a count of 0 takes their place
    ("stale bytes FE FE for the count, a new entry from a nested shell", True, b"", (),
     "N ENV 2", lambda l: l + ["N=0229"], b"\0\0"),
    ("stale bytes FE FE for the count, a replacement in the root's batch", False, b"",
     (("P", "old"), ("Q", "next")), "P ENV 2", moved_to_end("P", "0229"), b"\0\0"),
    ("the count 1 and a name that runs to the end of the block", True, b"\1\0", (),
     "K ENV 2 WD", moved_to_end("K", "THURSDAY"), b"\0\0"),
    # a count of 1 and its name move whole with the end of the strings
    ("the count 1 and a name, a replacement from a nested shell", True, NAME_TAIL,
     (("M", "old"), ("Z", "last")), "M ENV 2 WD", moved_to_end("M", "THURSDAY"), NAME_TAIL),
    ("the count 1 and a name, a replacement in the root's batch", False, NAME_TAIL,
     (("Z", "old"),), "Z ENV 2", moved_to_end("Z", "0229"), NAME_TAIL),
    ("the count 1 and a name, a replacement of the same length in its place", False, NAME_TAIL,
     (), "Z ENV 2 DIF 1", in_place("Z", "0301"), NAME_TAIL),
    ("the count 1 and a name, a new entry in the root's batch", False, NAME_TAIL, (),
     "R ENV 2", lambda l: l + ["R=0229"], NAME_TAIL),
)


def tail_moves(korvel):
    """What follows the strings of the root block, a count word and the names
    it counts, stays well-formed: a count of 1 and its name move with the end
    of the strings, any other count becomes 0, and zeros fill the rest."""
    s = Session("ENVtype 2 and what follows the strings", NOON, korvel)
    b = s.main
    b.clear("N", "P", "Q", "K", "M", "Z", "R")
    for i, (label, nested_run, table, sets, args, change, tail) in enumerate(TAIL_ROWS):
        for name, value in sets:
            b.set(name, value)
        b.write_env_tail(table)
        before = b.env_dump()
        if nested_run:
            inner = s.batch("INNER%d.BAT" % i)
            run = inner.korvel(args, label)
            b.line("command /c " + inner.name)
        else:
            run = b.korvel(args, label)
        run.expect(status=0, stdout=b"")
        after = b.env_dump()
        s.expect_env_tail(run, "what follows the new closing string", after, tail)
        s.expect_env(run, "root block: the strings, the tail, then zeros", before, after,
                     lambda old, c=change: expect.root_block(old, c(old.strings)))
    return s


# Sets the UMB link state (function 5803h, BX = the byte at UMB_LINK_MODE)
# unless that byte is FFh, then writes the state that function 5802h gives
# (AL: 1 linked, 0 not) to standard output.
#   mov bl,[mode] / cmp bl,0FFh / je read / xor bh,bh / mov ax,5803h / int 21h
#   read: mov ax,5802h / int 21h / mov [mode],al
#   mov dx,mode / mov cx,1 / mov bx,1 / mov ah,40h / int 21h
#   mov ax,4C00h / int 21h / mode db 0FFh
UMB_LINK = bytes.fromhex(
    "8a1e2a0180fbff740730ffb80358cd21b80258cd21a22a01ba2a01b90100bb01"
    "00b440cd21b8004ccd21ff")
UMB_LINK_MODE = 0x2A


def umb_link_state(korvel):
    """KORVEL reads the upper memory chain and leaves the link state alone:
    linked or not, it is what it was after the run (dosbox.conf: umb=true)."""
    s = Session("ENVtype 2 leaves the UMB link state alone", NOON, korvel)
    b = s.main
    s.fixture("UMBLINK.COM", UMB_LINK)
    for state in (1, 0):
        program = "UMBSET%d" % state
        s.fixture(program + ".COM", UMB_LINK[:UMB_LINK_MODE] + bytes([state]))
        name = "U%d" % state
        b.clear(name)
        set_run = b.run_program(program, "UMB link state set to %d" % state)
        s.expect(set_run, "the link state DOS reports", bytes([state]),
                 lambda o, r=set_run: o.files.get(r.stdout_file))
        run = b.korvel(name + " ENV 2", "ENVtype 2 with the link state %d" % state)
        run.expect(status=0, stdout=b"")
        s.expect_values(run, b.vars(name), {name: "0229"})
        after = b.run_program("UMBLINK", "UMB link state after the run")
        s.expect(run, "the UMB link state after the run", bytes([state]),
                 lambda o, r=after: o.files.get(r.stdout_file))
    return s


def sessions(korvel):
    return [nested(korvel), calling_batch(korvel), exact_fit(korvel), one_byte_short(korvel),
            short_after_removal(korvel), no_root(korvel), tail_moves(korvel),
            umb_link_state(korvel)]
