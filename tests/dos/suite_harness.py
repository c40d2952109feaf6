"""The DOSBox behaviour the other suites build on, shown with DOS built-ins and
tiny probe programs only: a failure here is the test machine's, not KORVEL's."""

import datetime

from dosrun import CTRL_C, ENTER, F1, Session, dos_faults, exit_probe, key_stuffer

# Reads the console a byte at a time up to a CR (function 3Fh, as KORVEL's
# runtime does), then creates FAULT.TXT (function 3Ch): status 1 when it was
# created, 2 when DOS said it failed. With the byte at FAULT_PROBE_OWN set it
# first installs handlers of its own: INT 23h ends with status 7, INT 24h
# answers Fail.
#   cmp byte [own],0 / je read
#   mov ax,2523h / mov dx,stop / int 21h / mov ax,2524h / mov dx,fail / int 21h
#   read: mov ah,3Fh / xor bx,bx / mov cx,1 / mov dx,buf / int 21h
#   cmp byte [buf],0Dh / jne read
#   mov ah,3Ch / xor cx,cx / mov dx,name / int 21h
#   mov ax,4C01h / jnc done / mov al,2 / done: int 21h
#   stop: mov ax,4C07h / int 21h / fail: mov al,3 / iret
#   own db 0 / name db "FAULT.TXT",0 / buf db 0
FAULT_PROBE = bytes.fromhex(
    "803e4401007410b82325ba3c01cd21b82425ba4101cd21b43f31dbb90100ba4f01"
    "cd21803e4f010d75edb43c31c9ba4501cd21b8014c7302b002cd21b8074ccd21b0"
    "03cf004641554c542e5458540000")
FAULT_PROBE_OWN = 0x44
LINE_INPUT = 0x3F
CREATE = 0x3C


def fault_probe(own):
    return FAULT_PROBE[:FAULT_PROBE_OWN] + bytes([own]) + FAULT_PROBE[FAULT_PROBE_OWN + 1:]


# Opens the file named after the code, asks for its date and time (function
# 5700h) and writes what came back: FFh when CF was set, else 0, then CX
# (time) and DX (date), which start as FFFFh.
#   mov ax,3D00h / mov dx,name / int 21h / jc f / mov bx,ax
#   mov ax,5700h / mov cx,0FFFFh / mov dx,0FFFFh / int 21h / sbb al,al
#   mov [out],al / mov [out+1],cx / mov [out+3],dx / mov ah,3Eh / int 21h
#   mov dx,out / mov cx,5 / mov bx,1 / mov ah,40h / int 21h
#   mov ax,4C00h / int 21h / f: mov ax,4C01h / int 21h
#   out db 5 dup (0) / name db ...,0
DATE_PROBE = bytes.fromhex(
    "b8003dba4401cd21723089c3b80057b9ffffbaffffcd2118c0a23f01890e4001"
    "89164201b43ecd21ba3f01b90500bb0100b440cd21b8004ccd21b8014ccd2100"
    "00000000")


def date_probe(name):
    return DATE_PROBE + name.encode() + b"\0"


def dos_stamp(when):
    """CF clear, then the DOS time and date words of a time stamp."""
    time = when.hour << 11 | when.minute << 5 | when.second // 2
    date = (when.year - 1980) << 9 | when.month << 5 | when.day
    return b"\0" + time.to_bytes(2, "little") + date.to_bytes(2, "little")


def sessions(korvel):
    out = []

    # The faked clock reaches DOS at the ends of the DOS date range too (every
    # other session checks its own date the same way).
    for day in (datetime.datetime(1980, 1, 1, 12), datetime.datetime(2107, 12, 31, 12)):
        out.append(Session("faked date reaches DOS", day, korvel))

    s = Session("statuses, variables and nested shells", datetime.datetime(2000, 2, 29, 12),
                korvel)
    b = s.main
    # The status ladder reads back every kind of status exactly.
    for status in (0, 1, 2, 7, 15, 25, 31, 32, 100, 254, 255):
        name = "EX%03d" % status
        s.fixture(name + ".COM", exit_probe(status))
        run = b.run_program(name, "program ending with %d" % status)
        s.expect(run, "exit status", status, lambda o, f=run.status_file: o.status(f))
    # A variable set by the shell, and removed again.
    b.set("PROBEVAR", "alpha")
    s.expect_values("shell variables", b.vars("PROBEVAR"), {"PROBEVAR": "alpha"})
    b.clear("PROBEVAR")
    s.expect_values("shell variables", b.vars("PROBEVAR"), {})
    # A nested shell starts with a copy of the caller's variables; what it sets
    # stays in its own copy.
    b.set("OUTERVAR", "one")
    inner = s.batch("INNER.BAT")
    inner.set("INNERVAR", "two")
    s.expect_values("nested shell", inner.vars("OUTERVAR", "INNERVAR"),
                    {"OUTERVAR": "one", "INNERVAR": "two"})
    inner_env = inner.env_dump()
    for status in (0, 7, 255):
        run = inner.run_program("EX%03d" % status, "program ending with %d in a nested shell"
                                % status)
        s.expect(run, "exit status", status, lambda o, f=run.status_file: o.status(f))
    # Lines after the status captures still run in the nested shell.
    s.expect_values("nested shell, last line", inner.vars("INNERVAR"), {"INNERVAR": "two"})
    b.line("command /c INNER.BAT")
    s.expect_values("after the nested shell", b.vars("OUTERVAR", "INNERVAR"), {"OUTERVAR": "one"})
    root_env = b.env_dump()
    s.expect_true("probes", "ENVDUMP in the nested shell shows the nested block",
                  lambda o: "INNERVAR=two" in o.env(inner_env).strings,
                  shown=lambda o: o.env(inner_env).describe())
    s.expect_true("probes", "ENVDUMP in the root batch shows the root block",
                  lambda o: "OUTERVAR=one" in o.env(root_env).strings
                  and "INNERVAR=two" not in o.env(root_env).strings,
                  shown=lambda o: o.env(root_env).describe())
    # The screen read back after CLS holds what was written since, up to the cursor.
    b.line("cls", "echo first line", "echo second line", "SCRDUMP >SCREEN.BIN")
    s.expect("probes", "SCRDUMP after CLS and two ECHO lines", "first line\nsecond line\n",
             lambda o: o.screen("SCREEN.BIN"))
    # A fixture's time stamp is the date DOS shows for it.
    stamp = datetime.datetime(1999, 12, 31, 23, 59)
    s.fixture("STAMPED.TXT", b"x\r\n", stamp)
    b.line("dir STAMPED.TXT >DIR.TXT")
    s.expect_true("probes", "DIR shows the fixture dated 31 December 1999",
                  lambda o: any(d in (o.text("DIR.TXT") or "")
                                for d in ("31-12-1999", "12-31-1999", "1999-12-31")),
                  shown=lambda o: o.text("DIR.TXT"))
    # Function 5700h gives a file its stamp and a device (NUL, CON) CF clear
    # and a zero date and time, as MS-DOS does: only a device check tells
    # KORVEL that there is no date.
    for i, (name, answer) in enumerate((("STAMPED.TXT", dos_stamp(stamp)),
                                        ("NUL", bytes(5)), ("CON", bytes(5)))):
        probe = "FDATE%d" % i
        s.fixture(probe + ".COM", date_probe(name))
        run = b.run_program(probe, "function 5700h for %s" % name)
        s.expect(run, "CF, time and date that function 5700h gave", answer,
                 lambda o, r=run: o.files.get(r.stdout_file))
    out.append(s)

    # Keys typed ahead reach the next program that reads the console, a
    # function key as 0 and then its scan code; the BIOS buffer holds 15.
    s = Session("keys typed ahead", datetime.datetime(2000, 2, 29, 12), korvel)
    b = s.main
    b.type_ahead(["Ab", ENTER, CTRL_C, F1])
    s.expect("probes", "KEYSLEFT after keys typed ahead", b"Ab\r\x03\x00;",
             lambda o, f=b.keys_left(): o.files.get(f))
    s.fixture("KFULL.COM", key_stuffer(["0123456789abcdef"]))
    run = b.run_program("KFULL", "16 keys typed ahead")
    s.expect(run, "exit status (1: the keyboard buffer was full)", 1,
             lambda o, f=run.status_file: o.status(f))
    s.expect("probes", "KEYSLEFT after 16 keys typed ahead", b"0123456789abcde",
             lambda o, f=b.keys_left(): o.files.get(f))
    out.append(s)

    # DOSBox itself raises neither INT 23h nor INT 24h: its line input takes
    # Ctrl-C as the byte 3.
    s = Session("no Ctrl-C or critical error from DOSBox", datetime.datetime(2000, 2, 29, 12),
                korvel)
    s.fixture("FAULTPRB.COM", fault_probe(0))
    s.main.type_ahead(["1", CTRL_C, ENTER])
    run = s.main.run_program("FAULTPRB", "Ctrl-C in a line, then a file created")
    s.expect(run, "exit status (1: FAULT.TXT created)", 1,
             lambda o, f=run.status_file: o.status(f))
    out.append(s)

    # The resident fault maker: a Ctrl-C in the line input and a failing
    # create reach the program's own handlers, or else the shell's, which end
    # the program with status 0. The shell's vectors are back after each run.
    for own, keys, status, left, what in (
            (0, ["1", CTRL_C, "Y"], 0, b"Y", "Ctrl-C, the shell's handler"),
            (1, ["1", CTRL_C, "Y"], 7, b"Y", "Ctrl-C, the program's handler"),
            (0, ["1", ENTER], 0, b"", "critical error, the shell's handler"),
            (1, ["1", ENTER], 2, b"", "critical error, the program's handler: Fail")):
        s = Session("DOS faults: " + what, datetime.datetime(2000, 2, 29, 12), korvel)
        b = s.main
        s.fixture("FAULTPRB.COM", fault_probe(own))
        vectors_back = b.resident_faults(dos_faults(break_on=LINE_INPUT, fail_on=CREATE))
        b.type_ahead(keys)
        run = b.run_program("FAULTPRB", what)
        s.expect(run, "exit status", status, lambda o, r=run: o.status(r.status_file))
        s.expect(run, "keys left for the next program", left,
                 lambda o, f=b.keys_left(): o.files.get(f))
        s.expect_file(run, "FAULT.TXT", None)
        vectors_back(run)
        out.append(s)

    # SET can leave an exact number of bytes free in the root environment
    # (fill_environment checks the room it reached).
    for room in (5, 9, 40):
        s = Session("root environment filled to %d free bytes" % room,
                    datetime.datetime(2000, 2, 29, 12), korvel)
        s.main.fill_environment(room)
        out.append(s)
    return out
