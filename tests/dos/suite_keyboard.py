"""Cflag at the console: the keys are typed ahead into the BIOS keyboard buffer
and KORVEL reads them from the keyboard, not from a redirected file."""

import datetime

import expect
from dosrun import CTRL_C, ENTER, F1, Session, dos_faults
from suite_confirm import screens

TODAY = datetime.date(1999, 12, 30)
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
DIF = 3
SHOWN = TODAY + DIF * datetime.timedelta(days=1)  # the offset crosses into 2000
L92 = datetime.date(1992, 2, 29)
ARGS = "TODAY C ENV 3 DIF %d" % DIF
ALPHA = (0xE0, 0x00)  # code page 437 alpha, as Alt+224 on the keypad types it
LINE_INPUT = 0x3F  # the DOS function that reads the typed date
CLOSE = 0x3E  # the DOS function that closes NAME.bat


# Paints the whole 80 x 25 screen white on blue (attribute 1Fh) from the top
# left corner, where the cursor is after CLS.
#   mov ax,0920h / mov bx,001Fh / mov cx,2000 / int 10h / mov ax,4C00h / int 21h
COLOUR_ATTRIBUTE = 0x1F
COLOUR_PROBE = bytes.fromhex("b82009bb1f00b9d007cd10b8004ccd21")


def stored(d):
    return expect.batch_text({"TODAY": expect.digits(d)})


# (label, keys, status, TODAY.BAT, dialogue on standard output, screen, keys
# left for the next program)
# The screen holds what the console echoed: the typed date of the date entry
# (read by DOS function 3Fh, which echoes), never a Y or an N (function 07h).
ROWS = (
    ("Y Y", ["YY"], 0, stored(SHOWN),
     (("first", SHOWN), ("second", SHOWN)), "", b""),
    # At the console a typed line ends in a lone CR. The runtime once dropped
    # CRs and read on for the line end, swallowing the Y Y typed after the date
    # and then waiting for more keys.
    ("N, date, Enter, Y Y", ["N", "2/29/1992", ENTER, "YY"], 0, stored(L92),
     (("first", SHOWN), ("entry", None), ("first", L92), ("second", L92)), "2/29/1992\n", b""),
    ("Y N, date, Enter, Y Y", ["YN", "2/29/1992", ENTER, "YY"], 0, stored(L92),
     (("first", SHOWN), ("second", SHOWN), ("entry", None), ("first", L92), ("second", L92)),
     "2/29/1992\n", b""),
    # A function key arrives as 0 and then its scan code: both are taken, so
    # the scan code is not left for the next program.
    ("F1", [F1], 5, b"", (("first", SHOWN),), "", b""),
    ("Y F1", ["Y", F1], 5, b"", (("first", SHOWN), ("second", SHOWN)), "", b""),
    # Ctrl-C is a key like any other: no break, no "^C" on the screen.
    ("Ctrl-C", [CTRL_C], 5, b"", (("first", SHOWN),), "", b""),
    # E0h (alpha, typed as Alt+224) is a character, not the first byte of a
    # key: it stops the run at once and the key after it stays for the next
    # program. It was once taken as a prefix and ate that key.
    ("E0h", [ALPHA, "Y"], 5, b"", (("first", SHOWN),), "", b"Y"),
    ("Y E0h", ["Y", ALPHA, "N"], 5, b"", (("first", SHOWN), ("second", SHOWN)), "", b"N"),
)


def screen_text(dialogue):
    """dialogue bytes as the screen shows them: rows without trailing blanks."""
    return "\n".join(row.rstrip(" ") for row in dialogue.decode("latin-1").split("\r\n"))


def sessions(korvel):
    out = []
    # One session per row: a run that waits for a key that never comes hangs
    # its DOSBox, and only its own row should fail for it.
    for label, keys, status, batch, dialogue, screen, left in ROWS:
        s = Session("keyboard: " + label, NOON, korvel)
        s.main.type_ahead(keys)
        run = s.main.korvel(ARGS, label, screen=True)
        run.expect(status=status, stdout=screens("TODAY", *dialogue), stderr=screen)
        s.expect_file(run, "TODAY.BAT", batch)
        s.expect(run, "keys left for the next program", left,
                 lambda o, f=s.main.keys_left(): o.files.get(f))
        out.append(s)

    # Ctrl-C while the date is typed: DOS's line input raises INT 23h (the
    # fault maker does it, as DOSBox does not). KORVEL's own handler ends the
    # run with status 5 and its output flushed; the shell's ended it with 0,
    # as if the value had been stored. The key after Ctrl-C stays for the
    # next program and the shell's handlers are back after the run.
    for label, typed in (("Ctrl-C typed in the date", ["12"]),
                         ("Ctrl-C at the start of the date", [])):
        s = Session("keyboard: " + label, NOON, korvel)
        b = s.main
        vectors_back = b.resident_faults(dos_faults(break_on=LINE_INPUT))
        b.type_ahead(["N"] + typed + [CTRL_C, "Y"])
        run = b.korvel(ARGS, label, screen=True)
        run.expect(status=5, stdout=screens("TODAY", ("first", SHOWN), ("entry", None)),
                   stderr="".join(typed))
        s.expect_file(run, "TODAY.BAT", b"")
        s.expect(run, "keys left for the next program", b"Y",
                 lambda o, f=b.keys_left(): o.files.get(f))
        vectors_back(run)
        out.append(s)

    # Ctrl-C while NAME.bat is closed (the fault maker raises it at function
    # 3Eh): the first ends the run with status 5 through exit(), which closes
    # the file again; a second one at that close ends the run at once, with
    # no more calls, so a third one typed ahead stays for the next program.
    # Were every Ctrl-C one more exit(), each would close the file again and
    # take the next one.
    for label, keys, left in (("Ctrl-C while NAME.bat is closed", [CTRL_C, "Y"], b"Y"),
                              ("a second Ctrl-C in exit()'s close",
                               [CTRL_C, CTRL_C, CTRL_C, "Y"], b"\x03Y")):
        s = Session("keyboard: " + label, NOON, korvel)
        b = s.main
        vectors_back = b.resident_faults(dos_faults(break_on=CLOSE))
        b.type_ahead(keys)
        run = b.korvel("D ENV 3", label, screen=True)
        run.expect(status=5, stdout=b"", stderr="")
        s.expect(run, "keys left for the next program", left,
                 lambda o, f=b.keys_left(): o.files.get(f))
        vectors_back(run)
        out.append(s)

    # The whole dialogue on the screen: it is cleared before the date entry
    # and after the typed date, so only the last confirmation stays, with no
    # key echoed after it.
    s = Session("keyboard: N, date, Enter, Y Y at the console", NOON, korvel)
    s.main.type_ahead(["n", "2/29/1992", ENTER, "yy"])
    run = s.main.korvel(ARGS, "N, date, Enter, Y Y at the console", console=True)
    run.expect(status=0, stderr=screen_text(screens("TODAY", ("first", L92), ("second", L92))))
    s.expect_file(run, "TODAY.BAT", stored(L92))
    s.expect(run, "keys left for the next program", b"",
             lambda o, f=s.main.keys_left(): o.files.get(f))
    out.append(s)

    # The cleared screen keeps its colours: the window is blanked in the
    # attribute under the cursor. It was once always 07h (grey on black).
    s = Session("keyboard: the cleared screen keeps its colours", NOON, korvel)
    s.fixture("COLOUR.COM", COLOUR_PROBE)
    s.fixture("COLOURED.BAT", b"COLOUR\r\nKORVEL %1 %2 %3 %4 %5 %6 %7\r\n")
    s.main.type_ahead(["n", "2/29/1992", ENTER, "yy"])
    run = s.main.korvel(ARGS, "N, date, Enter, Y Y on a coloured screen", console=True,
                        via="call COLOURED")
    run.expect(status=0)
    s.expect_file(run, "TODAY.BAT", stored(L92))
    s.expect(run, "attributes of the screen after the dialogue", {COLOUR_ATTRIBUTE},
             lambda o: set((o.files.get(run.screen_file) or b"")[3::2]) or None)
    out.append(s)
    return out
