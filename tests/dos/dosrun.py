"""Runs KORVEL.COM in DOSBox under a faked clock and checks what batch files saw.

A Session is one DOSBox start: a temporary folder mounted as drive C: with
KORVEL.COM, the fixtures and the batch files of the session, started at the
session's date and time under a faked clock (libfaketime preloaded into
DOSBox, which takes the DOS date from the host's clock). The batch files
capture what DOS shows them into small files (each run's standard output, its exit status, variable
values, `set` listings, raw environment blocks); after DOSBox has ended the
runner reads those files back and compares them with what the session expects.

DOSBox facts the runner relies on (DOSBox 0.74):
- A redirection on an IF line is carried out even when the condition is false,
  so "if errorlevel 5 echo 5>F" empties F; statuses are therefore read with a
  ladder of GOTOs (STATUS.BAT) and only the branch taken writes the file.
- "command /c" does not pass the exit status of what it ran back to the caller,
  and it ends as soon as the first batch file that its batch file CALLs ends: a
  nested batch file captures its statuses without CALL.
- The internal SET refuses an entry that would bring the closing empty string
  closer than 5 bytes to the end of the block (1088 bytes at the root shell);
  fill_environment() leaves an exact room from 5 bytes up with it.
- Standard error cannot be redirected, but with standard output redirected it
  is all that reaches the screen: a run with screen=True clears the screen
  first and reads it back afterwards (SCRDUMP).
- After the closing empty string of an environment DOS keeps a count word and
  that many strings. DOSBox's root shell keeps a count of 0 and zeros up to
  the end of its block (its SET too); the block it makes for a program or a
  "command /c" shell holds the count 1 and the program's name (Z:\\COMMAND.COM
  for the shell), and what lies after that in the block is whatever the
  memory held before.
- Keys put into the BIOS keyboard buffer (INT 16h function 05h) before a
  program starts are what it then reads from the console (type_ahead). Function
  3Fh at the console echoes each byte it reads, and a line read a byte at a
  time ends in a lone CR.
"""

import dataclasses
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from host_runs import (faked_clock_env, libfaketime, option_help,  # noqa: E402,F401
                       remove_clock_leftovers, usage_text)

# Tiny DOS programs, the bytes of the 16-bit assembly shown beside them.
PROBES = {
    # Writes the date of DOS function 2Ah to standard output: year (word), month,
    # day and weekday (bytes).
    #   mov ah,2Ah / int 21h / mov di,5Ch / mov [di],cx / mov [di+2],dx
    #   mov [di+4],al / mov dx,di / mov cx,5 / mov bx,1 / mov ah,40h / int 21h
    #   mov ax,4C00h / int 21h
    "DATEPRB.COM": bytes.fromhex(
        "b42acd21bf5c00890d8955028845"
        "0489fab90500bb0100b440cd21b8004ccd21"),
    # Writes the whole environment block of the shell that started it (parent
    # PSP at 16h, its environment segment at 2Ch, the length from the MCB).
    #   mov es,[16h] / mov ax,es:[2Ch] / dec ax / mov ds,ax / mov cx,[3]
    #   shl cx,4 / inc ax / mov ds,ax / xor dx,dx / mov bx,1 / mov ah,40h
    #   int 21h / mov ax,4C00h / int 21h
    "ENVDUMP.COM": bytes.fromhex(
        "8e06160026a12c00488ed88b0e0300c1e104408ed831d2bb0100b440cd21"
        "b8004ccd21"),
    # Writes the cursor position of page 0 (column, row: 0040:0050h) and the
    # 80 x 25 text screen at B800:0000h: what a program wrote to standard error.
    #   mov ax,40h / mov ds,ax / mov dx,50h / mov cx,2 / mov bx,1 / mov ah,40h
    #   int 21h / mov ax,0B800h / mov ds,ax / xor dx,dx / mov cx,4000 / mov ah,40h
    #   int 21h / mov ax,4C00h / int 21h
    "SCRDUMP.COM": bytes.fromhex(
        "b840008ed8ba5000b90200bb0100b440cd21b800b88ed831d2b9a00fb440"
        "cd21b8004ccd21"),
    # Writes the vectors of INT 23h and INT 24h (offset, segment each).
    #   xor ax,ax / mov ds,ax / mov dx,8Ch / mov cx,8 / mov bx,1 / mov ah,40h
    #   int 21h / mov ax,4C00h / int 21h
    "VECTORS.COM": bytes.fromhex("31c08ed8ba8c00b90800bb0100b440cd21b8004ccd21"),
    # Writes what the next reader of the console would get: the keys still
    # waiting (function 0Bh), each read with function 07h.
    #   next: mov ah,0Bh / int 21h / test al,al / jz done / mov ah,07h / int 21h
    #   mov [80h],al / mov dx,80h / mov cx,1 / mov bx,1 / mov ah,40h / int 21h
    #   jmp next / done: mov ax,4C00h / int 21h
    "KEYSLEFT.COM": bytes.fromhex(
        "b40bcd2184c07416b407cd21a28000ba8000b90100bb0100b440cd21ebe2"
        "b8004ccd21"),
}


# Puts keys into the BIOS keyboard buffer with INT 16h function 05h, as if they
# had been typed ahead; the table of (ASCII, scan code) byte pairs follows the
# code. Ends with status 0, or 1 when the buffer was full (15 keys by default).
#   mov si,keys / next: lodsw / test ax,ax / jz done / mov cx,ax   ; CL, CH
#   mov ah,05h / int 16h / test al,al / jz next / done: mov ah,4Ch / int 21h
#   keys: db ascii,scan, ..., 0,0
KEY_STUFFER = bytes.fromhex("be1601ad85c0740a89c1b405cd1684c074f1b44ccd21")

# Scan codes of the US keyboard for the characters the tests type.
SCAN_CODES = dict(
    [(c, 0x02 + i) for i, c in enumerate("123456789")] + [("0", 0x0B), ("/", 0x35),
                                                          (" ", 0x39), ("\r", 0x1C)]
    + [(c, code) for row, first in (("QWERTYUIOP", 0x10), ("ASDFGHJKL", 0x1E),
                                    ("ZXCVBNM", 0x2C))
       for c, code in zip(row, range(first, first + len(row)))])
ENTER = "\r"
F1 = (0x00, 0x3B)  # an extended key: ASCII 0
CTRL_C = (0x03, 0x2E)  # Ctrl with the C key


PROGRAMS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "programs")


def assembled(source, *defines):
    """The .COM image of tests/dos/programs/SOURCE.asm, assembled by nasm with
    each define (-DNAME or -DNAME=VALUE)."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "P.COM")
        subprocess.run(["nasm", "-f", "bin", "-I", PROGRAMS_DIR + os.sep, "-o", out]
                       + ["-D" + d for d in defines]
                       + [os.path.join(PROGRAMS_DIR, source + ".asm")], check=True)
        with open(out, "rb") as f:
            return f.read()


def nasm_bytes(text):
    """A text as nasm's db operands: printable runs quoted, NULs as 0."""
    parts = []
    for piece in text.split("\0"):
        if piece:
            parts.append("'%s'" % piece)
        parts.append("0")
    return ",".join(parts[:-1])


def key_stuffer(keys):
    """A program that types the keys ahead: texts (each character one key) and
    (ASCII, scan code) pairs."""
    pairs = []
    for item in keys:
        if isinstance(item, tuple):
            pairs.append(item)
        else:
            pairs += [(ord(c), SCAN_CODES[c.upper()]) for c in item]
    return KEY_STUFFER + b"".join(bytes(p) for p in pairs) + b"\0\0"


# Runs KORVEL.COM with its own command tail after pointing INT 23h, whose
# address DOS saves in the new PSP, at X = CS+100h inside the launcher's own
# block. The byte at LAUNCHER_MODE picks what X holds: 0 a made-up PSP (CD 20h)
# whose Ctrl-Break word names another, Y = X+10h, which names X again (a
# cycle); 1 a made-up PSP that names itself and records no environment (a
# root that owns no block); 2 leaves INT 23h alone; 3 no PSP at X (CD 20h
# cleared), as a shell that saves its own code segment. Ends with KORVEL's
# status.
#   mov sp,1FF0h / mov bx,200h / mov ah,4Ah / int 21h      ; keep 8 KB
#   mov al,[mode] / cmp al,2 / je run
#   mov dx,cs / add dx,100h                                ; DX = X
#   mov word [1000h],20CDh / mov [1010h],dx / mov word [102Ch],0
#   cmp al,1 / je hook
#   mov bx,dx / add bx,10h / mov [1010h],bx                ; X:10h = Y
#   mov word [1100h],20CDh / mov [1110h],dx / cmp al,0 / je hook
#   mov word [1000h],0
#   hook: push ds / mov ds,dx / xor dx,dx / mov ax,2523h / int 21h / pop ds
#   run: mov [pb+4],cs / mov [pb+8],cs / mov [pb+12],cs
#   mov dx,path / mov bx,pb / mov ax,4B00h / int 21h / jc f
#   mov ah,4Dh / int 21h / mov ah,4Ch / int 21h / f: mov ax,4CFFh / int 21h
#   mode db 0 / path db "KORVEL.COM",0 / pb dw 0, 80h,0, 5Ch,0, 6Ch,0
LAUNCHER = bytes.fromhex(
    "bcf01fbb0002b44acd21a079013c0274428cca81c20001c7060010cd20891610"
    "10c7062c1000003c01741d89d383c310891e1010c7060011cd20891610113c00"
    "7406c706001000001e8eda31d2b82325cd211f8c0e89018c0e8d018c0e9101ba"
    "7a01bb8501b8004bcd217208b44dcd21b44ccd21b8ff4ccd21004b4f5256454c"
    "2e434f4d000000800000005c0000006c000000")
LAUNCHER_MODE = 0x79


def launcher(mode):
    return LAUNCHER[:LAUNCHER_MODE] + bytes([mode]) + LAUNCHER[LAUNCHER_MODE + 1:]


# Runs KORVEL.COM with its own command tail in a block of LOW_MEMORY_HOLE
# paragraphs, as a machine with little memory free would: it takes that many
# first, then every block DOS has left, and gives the first back, so that DOS
# loads KORVEL (its environment first) into that hole, with the launcher's
# blocks above it. Ends with KORVEL's status, or FFh when a call failed.
#   mov sp,1FF0h / mov bx,200h / mov ah,4Ah / int 21h      ; keep 8 KB
#   mov bx,[hole] / mov ah,48h / int 21h / jc f / mov [kept],ax
#   more: mov bx,0FFFFh / mov ah,48h / int 21h             ; BX = the largest left
#   test bx,bx / jz taken / mov ah,48h / int 21h / jnc more
#   taken: mov es,[kept] / mov ah,49h / int 21h / push cs / pop es
#   mov [pb+4],cs / mov [pb+8],cs / mov [pb+12],cs
#   mov dx,path / mov bx,pb / mov ax,4B00h / int 21h / jc f
#   mov ah,4Dh / int 21h / mov ah,4Ch / int 21h / f: mov ax,4CFFh / int 21h
#   hole dw 0A00h / path db "KORVEL.COM",0 / pb dw 0, 80h,0, 5Ch,0, 6Ch,0 / kept dw 0
LOW_MEMORY_LAUNCHER = bytes.fromhex(
    "bcf01fbb0002b44acd218b1e5801b448cd21723fa37301bbffffb448cd2185db"
    "7406b448cd2173ef8e067301b449cd210e078c0e69018c0e6d018c0e7101ba5a"
    "01bb6501b8004bcd217208b44dcd21b44ccd21b8ff4ccd21000a4b4f5256454c"
    "2e434f4d000000800000005c0000006c0000000000")
LOW_MEMORY_HOLE = 0x58


def low_memory_launcher(paragraphs):
    """The launcher that leaves KORVEL a hole of this many paragraphs."""
    return (LOW_MEMORY_LAUNCHER[:LOW_MEMORY_HOLE] + paragraphs.to_bytes(2, "little")
            + LOW_MEMORY_LAUNCHER[LOW_MEMORY_HOLE + 2:])


# Runs KORVEL.COM with a command tail of its own: the length byte FFh and
# 127 bytes 'X' with no carriage return among them, all that the PSP holds
# of a tail (DOS copies 128 bytes; DOSBox keeps them as they are). Ends with
# KORVEL's status.
#   mov sp,1FF0h / mov bx,200h / mov ah,4Ah / int 21h      ; keep 8 KB
#   mov [pb+4],cs / mov [pb+8],cs / mov [pb+12],cs
#   mov dx,path / mov bx,pb / mov ax,4B00h / int 21h / jc f
#   mov ah,4Dh / int 21h / mov ah,4Ch / int 21h / f: mov ax,4CFFh / int 21h
#   path db "KORVEL.COM",0 / pb dw 0, tail,0, 5Ch,0, 6Ch,0
#   tail db 0FFh, 127 dup ('X')
LONG_TAIL_LAUNCHER = bytes.fromhex(
    "bcf01fbb0002b44acd218c0e3f018c0e43018c0e4701ba3001bb3b01b8004bcd21"
    "7208b44dcd21b44ccd21b8ff4ccd214b4f5256454c2e434f4d000000490100005c"
    "0000006c000000") + b"\xff" + b"X" * 127


# Rewrites what follows the closing empty string in the environment of the
# shell that runs it (found as ENVDUMP finds it, the closing string as the
# first empty one): from the byte after that string, the table that follows
# the code, then the fill byte up to the end of the block.
#   cld / mov ax,[16h] / mov es,ax / mov ax,es:[2Ch] / dec ax / mov es,ax
#   mov bx,es:[3] / shl bx,4 / inc ax / mov es,ax     ; BX = the block's bytes
#   xor di,di / cmp byte es:[di],0 / je found         ; no strings: E = 0
#   next: inc di / cmp word es:[di-1],0 / jne next    ; DI = E
#   found: inc di / mov si,table / mov cl,[length] / xor ch,ch / rep movsb
#   mov cx,bx / sub cx,di / jbe done / mov al,[fill] / rep stosb
#   done: mov ax,4C00h / int 21h
#   fill db ? / length db ? / table db ...
ENV_TAIL_WRITER = bytes.fromhex(
    "fca116008ec026a12c00488ec0268b1e0300c1e304408ec031ff26803d007408"
    "4726837dff0075f847be46018a0e450130edf3a489d929f97605a04401f3aab8"
    "004ccd21")


# The count 1 and a program's name, as DOS puts them after the closing empty
# string of a block it makes for a program.
NAME_TAIL = b"\1\0C:\\SHELL.COM\0"


def env_tail_writer(table=b"", fill=0xFE):
    """The program that writes table, then fill, after the closing empty string."""
    return ENV_TAIL_WRITER + bytes([fill, len(table)]) + table


# Stays resident and makes DOS do two things that MS-DOS does and DOSBox 0.74
# does not: a Ctrl-C waiting in the keyboard buffer when function BREAK_ON
# (3Fh: the console's line input) is called is taken and raised as INT 23h,
# with the caller's registers, the call starting again if the handler returns;
# and function FAIL_ON is a critical error (INT 24h, AH = 1Dh: a write to drive
# C: that may fail or be retried, DI = 0: the disk is write-protected): Fail
# (AL = 3) makes the call return CF set and AX = 13h, any other answer ends
# the program with status 0, as DOS's Abort does. It also becomes the shell's
# INT 23h and INT 24h handler, through its own PSP, which DOS copies into the
# vectors as it stays resident: like COMMAND.COM's after Ctrl-C or Abort, it
# ends the program with status 0. FFh in either byte: no such function.
#   mov ax,3521h / int 21h / mov [old],bx / mov [old+2],es
#   mov dx,hook / mov ax,2521h / int 21h
#   mov word [0Eh],shell / mov [10h],cs / mov word [12h],shell / mov [14h],cs
#   mov dx,18h / mov ax,3100h / int 21h                  ; 24 paragraphs stay
#   hook: cmp ah,cs:[break_on] / jne critical / push ax
#   mov ah,1 / int 16h / jz no_break / cmp al,3 / jne no_break
#   mov ah,0 / int 16h / pop ax / int 23h / jmp hook
#   no_break: pop ax
#   critical: cmp ah,cs:[fail_on] / jne chain
#   push di / mov ax,1D02h / xor di,di / int 24h / pop di / cmp al,3 / jne shell
#   mov ax,13h / sti / stc / retf 2
#   chain: jmp far [cs:old]
#   shell: mov ax,4C00h / int 21h
#   old dd 0 / break_on db 0FFh / fail_on db 0FFh
DOS_FAULTS = bytes.fromhex(
    "b82135cd21891e73018c067501ba3101b82125cd21c7060e006e018c0e1000c706"
    "12006e018c0e1400ba1800b80031cd212e3a267701751550b401cd16740d3c0375"
    "09b400cd1658cd23ebe5582e3a267801751557b8021d31ffcd245f3c03750db813"
    "00fbf9ca02002eff2e7301b8004ccd2100000000ffff")
DOS_FAULTS_BREAK_ON = 0x77
DOS_FAULTS_FAIL_ON = 0x78
NO_FUNCTION = 0xFF


def dos_faults(break_on=NO_FUNCTION, fail_on=NO_FUNCTION):
    """The resident fault maker for a Ctrl-C at function break_on and a
    critical error at function fail_on (the value of AH)."""
    image = bytearray(DOS_FAULTS)
    image[DOS_FAULTS_BREAK_ON] = break_on
    image[DOS_FAULTS_FAIL_ON] = fail_on
    return bytes(image)


def exit_probe(status):
    """A program that only ends with the status: mov ax,4Cxxh / int 21h."""
    return bytes([0xB8, status, 0x4C, 0xCD, 0x21])


def _status_ladder():
    # IF ERRORLEVEL n means "status >= n": test from high to low and jump to
    # the one line that writes the exact value into the file named by %1.
    lines = ["@echo off", "if errorlevel 32 goto high"]
    lines += ["if errorlevel %d goto s%03d" % (n, n) for n in range(31, -1, -1)]
    lines += [":high"]
    lines += ["if errorlevel %d goto s%03d" % (n, n) for n in range(255, 31, -1)]
    for n in range(256):
        lines += [":s%03d" % n, "echo [%d]>%%1" % n, "goto end"]
    lines += [":end"]
    return lines


STATUS_BAT = "STATUS.BAT"
DONE_FILE = "DONE.TXT"
BANNER_START = b"KORVEL  1.4 "

# The one configuration that the demo uses too.
DOSBOX_CONF_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dosbox.conf")

TIMEOUT = float(os.environ.get("KORVEL_DOS_TIMEOUT", "60"))
KEEP = os.environ.get("KORVEL_DOS_KEEP") == "1"


def dos_lines(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


# ---------------------------------------------------------------------------
# Environment blocks as DOS holds them


@dataclasses.dataclass
class EnvBlock:
    raw: bytes

    @property
    def strings(self):
        """The strings before the closing empty string (None when there is none)."""
        out, pos = [], 0
        while pos < len(self.raw):
            end = self.raw.find(b"\0", pos)
            if end < 0:
                return None
            if end == pos:
                return [s.decode("latin-1") for s in out]
            out.append(self.raw[pos:end])
            pos = end + 1
        return None

    @property
    def end(self):
        """Offset of the closing empty string."""
        return sum(len(s) + 1 for s in self.strings)

    @property
    def room(self):
        return len(self.raw) - self.end

    def describe(self):
        if self.strings is None:
            return "%d bytes, no closing empty string: %r" % (len(self.raw), self.raw)
        # The filler of fill_environment says nothing: show how much of it there is.
        shown = [s for s in self.strings if not s.startswith("FILL")]
        fill = len(self.strings) - len(shown)
        return "%d bytes, strings %r%s, closing NUL at %d, tail %r" % (
            len(self.raw), shown, " (and %d FILLnn entries)" % fill if fill else "", self.end,
            self.raw[self.end:])


def entry_size(name, value):
    return len(name) + 1 + len(value) + 1


_initial_env = None
_initial_env_lock = threading.Lock()


def initial_environment():
    """The root shell's environment block as a batch file finds it at its start.

    Learnt once per process from a DOSBox start of its own: DOSBox lays out its
    root shell the same way on every start with the same configuration.
    """
    global _initial_env
    with _initial_env_lock:
        if _initial_env is None:
            probe = Session("probe of the root environment", datetime.datetime(2000, 1, 1, 12))
            dump = probe.main.env_dump()
            outcome = probe.execute()
            raw = outcome.files.get(dump)
            if not outcome.finished or raw is None:
                raise RuntimeError("DOSBox did not run the environment probe:\n" + outcome.log)
            _initial_env = EnvBlock(raw)
            if _initial_env.strings is None:
                raise RuntimeError("unexpected root environment: " + _initial_env.describe())
        return _initial_env


# ---------------------------------------------------------------------------
# What a session writes


class Run:
    """One KORVEL command inside a batch file, with its captured output and status."""

    def __init__(self, session, label, command, stdout_file, status_file, screen_file=None):
        self.session = session
        self.label = label
        self.command = command
        self.stdout_file = stdout_file
        self.status_file = status_file
        self.screen_file = screen_file

    def expect(self, status=None, stdout=None, stderr=None, banner=True, output=None):
        """status: the exit status; stdout: the bytes after the banner line;
        stderr: the text on the screen (a run with screen=True), or a predicate;
        with console=True the screen holds standard output as well. With
        banner=False standard output holds nothing at all, not even the banner
        (a run that ends before it writes). output: standard output whole, for
        a run that writes no banner (PRINT, Quiet)."""
        s = self.session
        if status is not None:
            s.expect(self, "exit status", status, lambda o: o.status(self.status_file))
        if self.stdout_file is None:
            if stdout is not None or not banner or output is not None:
                raise ValueError("standard output went to the screen: check it there")
        elif output is not None:
            if stdout is not None:
                raise ValueError("output is standard output whole: no stdout beside it")
            s.expect(self, "standard output, all of it", output,
                     lambda o: o.files.get(self.stdout_file))
        elif not banner:
            if stdout is not None:
                raise ValueError("a run without the banner writes nothing after it either")
            s.expect(self, "standard output (nothing, not even the banner)", b"",
                     lambda o: o.files.get(self.stdout_file))
        else:
            s.expect(self, "banner line", True,
                     lambda o: o.has_banner(self.stdout_file),
                     shown=lambda o: o.files.get(self.stdout_file))
        if stdout is not None:
            s.expect(self, "standard output after the banner", stdout,
                     lambda o: o.after_banner(self.stdout_file))
        if stderr is not None:
            if callable(stderr):
                s.expect(self, "standard error (the screen)", True,
                         lambda o: stderr(o.screen(self.screen_file)),
                         shown=lambda o: o.screen(self.screen_file))
            else:
                s.expect(self, "standard error (the screen)", stderr,
                         lambda o: o.screen(self.screen_file))
        return self


class Batch:
    """A batch file of the session; lines are added in the order they run."""

    def __init__(self, session, name, root):
        self.session = session
        self.name = name
        self.root = root  # run by the root shell, whose environment fill_environment knows
        self.lines = ["@echo off"]
        self.sets = []  # entries this batch adds to the root environment before a fill

    def line(self, *texts):
        self.lines.extend(texts)

    def set(self, name, value):
        """Sets a variable with the shell's SET (value '' removes it)."""
        self.lines.append("set %s=%s" % (name, value))
        self.sets.append((name, value))

    def clear(self, *names):
        for name in names:
            self.set(name, "")

    def korvel(self, args, label=None, stdin=None, screen=False, via="KORVEL", console=False):
        """Runs KORVEL with the arguments; stdin, bytes, is redirected from a file.
        With screen, the screen is cleared before and captured after the run:
        with standard output redirected, it shows what went to standard error.
        With console, standard output stays on the screen too (screen implied).
        via names a program that runs KORVEL.COM in turn (a launcher)."""
        s = self.session
        out = None if console else s.new_name("O", "TXT")
        screen = screen or console
        status = s.new_name("S", "TXT")
        command = via + (" " + args if args else "")
        redirect = ""
        if stdin is not None:
            keys = s.new_name("K", "TXT")
            s.fixture(keys, stdin)
            redirect = " <" + keys
        if screen:
            self.lines.append("cls")
        self.lines.append(command + redirect + ("" if console else " >" + out))
        self.capture_status(status)
        screen_file = None
        if screen:
            screen_file = s.new_name("C", "BIN")
            self.lines.append("SCRDUMP >%s" % screen_file)
        return Run(s, label or command, command, out, status, screen_file)

    def korvel_stores(self, args, name, expected, label=None, status=0, stdout=b"", stderr=None):
        """Runs KORVEL with the three variables of NAME cleared first and checks
        its status, its output after the banner (and on standard error) and what
        the shell then sees of NAMEF, NAME and NAME2 (expected: name -> value;
        absent means empty)."""
        names = (name + "F", name, name + "2")
        self.clear(*names)
        run = self.korvel(args, label, screen=stderr is not None)
        run.expect(status=status, stdout=stdout, stderr=stderr)
        self.session.expect_values(run, self.vars(*names), expected)
        return run

    def run_program(self, command, label):
        """Runs another program (a probe) and captures its status and output."""
        s = self.session
        out = s.new_name("O", "TXT")
        status = s.new_name("S", "TXT")
        self.lines.append("%s >%s" % (command, out))
        self.capture_status(status)
        return Run(s, label, command, out, status)

    def resident_faults(self, faults):
        """Makes the fault maker (dos_faults) resident and captures INT 23h and
        24h. Returns vectors_back(run), which captures them again after the run
        and expects the shell's back."""
        s = self.session
        s.fixture("FAULTS.COM", faults)
        self.run_program("FAULTS", "the fault maker made resident")
        before = self.run_program("VECTORS", "INT 23h and 24h before").stdout_file

        def vectors_back(run):
            after = self.run_program("VECTORS", "INT 23h and 24h after").stdout_file
            s.expect_true(run, "INT 23h and 24h are the shell's again",
                          lambda o: o.files.get(after) == o.files.get(before) is not None
                          and len(o.files.get(after)) == 8,
                          shown=lambda o: (o.files.get(before), o.files.get(after)))

        return vectors_back

    def type_ahead(self, keys, label="keys typed ahead"):
        """Types the keys (see key_stuffer) into the keyboard buffer for the
        next program that reads the console; checks that all of them fitted."""
        s = self.session
        program = s.new_name("K", "COM")
        s.fixture(program, key_stuffer(keys))
        run = self.run_program(program[:-4], label)
        s.expect(run, "exit status (1: the keyboard buffer was full)", 0,
                 lambda o: o.status(run.status_file))
        return run

    def keys_left(self):
        """Captures (and takes) the keys still waiting for a reader of the console."""
        f = self.session.new_name("L", "BIN")
        self.lines.append("KEYSLEFT >%s" % f)
        return f

    def capture_status(self, filename):
        if self.root:
            self.lines.append("call %s %s" % (STATUS_BAT, filename))
        else:
            # A shell started by "command /c" ends with the first batch file it
            # CALLs, so a nested batch carries its own ladder: ">>" on the
            # lines whose test fails appends nothing.
            self.lines += ["if errorlevel %d if not errorlevel %d echo [%d]>>%s"
                           % (n, n + 1, n, filename) for n in range(255)]
            self.lines.append("if errorlevel 255 echo [255]>>%s" % filename)

    def vars(self, *names):
        """Captures %NAME% of each name, as the shell expands it now."""
        f = self.session.new_name("V", "TXT")
        for i, name in enumerate(names):
            self.lines.append("echo [%%%s%%]%s%s" % (name, ">" if i == 0 else ">>", f))
        return VarCapture(f, names)

    def set_dump(self):
        """Captures the shell's SET listing (its variables in block order)."""
        f = self.session.new_name("E", "TXT")
        self.lines.append("set >%s" % f)
        return f

    def env_dump(self):
        """Captures the raw environment block of the shell that runs this batch."""
        f = self.session.new_name("B", "BIN")
        self.lines.append("ENVDUMP >%s" % f)
        return f

    def write_env_tail(self, table=b"", fill=0xFE):
        """Writes table, then fill up to the end of the block, after the closing
        empty string of the environment of the shell that runs this batch."""
        program = self.session.new_name("W", "COM")
        self.session.fixture(program, env_tail_writer(table, fill))
        self.lines.append(program[:-4])

    def fill_environment(self, room, label="fill"):
        """Fills the root environment with SET until exactly `room` bytes stay free.

        The room counts from the closing empty string (included) to the end of
        the block; the shell's SET leaves no less than 5.
        """
        if not self.root:
            raise ValueError("only the root shell's batch knows its environment")
        if room < 5:
            raise ValueError("the shell's SET cannot leave fewer than 5 bytes free")
        env = initial_environment()
        entries = {}
        for s in env.strings:
            name, _, value = s.partition("=")
            entries[name] = value
        for name, value in self.sets:
            if value:
                entries[name] = value
            else:
                entries.pop(name, None)
        end = sum(entry_size(n, v) for n, v in entries.items())
        need = len(env.raw) - room - end
        if need < 6:
            raise ValueError("the environment already has fewer than %d free bytes" % (room + 6))
        count = (need - 6) // 32
        for i in range(count):
            self.set("FILL%02d" % i, "x" * 24)  # 32 bytes each
        pad = need - 32 * count  # 6 to 37 bytes
        self.set("PAD", "p" * (pad - 5))
        dump = self.env_dump()
        self.session.expect(None, "%s: free bytes in the root environment after SET" % label,
                            room, lambda o: o.env(dump).room,
                            shown=lambda o: o.env(dump).describe())
        return dump


@dataclasses.dataclass
class VarCapture:
    file: str
    names: tuple


# ---------------------------------------------------------------------------
# What DOSBox left


class Outcome:
    def __init__(self, files, finished, log, folder):
        self.files = files  # upper-case DOS path below C:\ -> bytes
        self.finished = finished
        self.log = log
        self.folder = folder

    def text(self, name):
        data = self.files.get(name.upper())
        return None if data is None else data.decode("latin-1")

    def status(self, name):
        t = self.text(name)
        if t is None:
            return None
        t = t.strip()
        return int(t[1:-1]) if t.startswith("[") and t.endswith("]") else t

    def values(self, capture):
        t = self.text(capture.file)
        if t is None:
            return None
        lines = t.split("\r\n")
        out = {}
        for name, line in zip(capture.names, lines):
            out[name] = line[1:-1] if line.startswith("[") and line.endswith("]") else line
        return out

    def set_listing(self, name):
        t = self.text(name)
        return None if t is None else [l for l in t.split("\r\n") if l]

    def screen(self, name):
        """The screen's text up to the cursor, rows joined by newlines; the
        trailing blanks of the rows before the cursor's are dropped."""
        data = self.files.get(name.upper())
        if data is None or len(data) != 2 + 4000:
            return None
        column, row = data[0], data[1]
        rows = [data[2 + r * 160:2 + (r + 1) * 160:2].decode("cp437") for r in range(25)]
        return "\n".join([rows[r].rstrip(" ") for r in range(row)] + [rows[row][:column]])

    def env(self, name):
        return EnvBlock(self.files.get(name.upper(), b""))

    def has_banner(self, name):
        data = self.files.get(name)
        if data is None:
            return False
        first, sep, _ = data.partition(b"\r\n")
        return bool(sep) and first.startswith(BANNER_START)

    def after_banner(self, name):
        data = self.files.get(name)
        if data is None:
            return None
        return data.partition(b"\r\n")[2]


@dataclasses.dataclass
class Check:
    context: object  # the Run it is about, a label, or None for the harness
    what: str
    expected: object
    actual: object  # outcome -> value
    shown: object  # outcome -> what to print on failure, or None


class Session:
    """One DOSBox start at a faked date and time."""

    def __init__(self, title, when, korvel=None):
        self.title = title
        self.when = when
        self.korvel_path = korvel
        self.files = {}  # DOS name -> (bytes, mtime or None)
        self.batches = []
        self.main = self.batch("T.BAT", root=True)
        self.checks = []
        self.counter = 0
        self.fixture(STATUS_BAT, dos_lines(_status_ladder()))
        for name, data in PROBES.items():
            self.fixture(name, data)
        # Every session first checks that its faked date is the one DOS reports.
        date_out = self.main.run_program("DATEPRB", "DOS date under faketime").stdout_file
        want = (when.year, when.month, when.day, (when.weekday() + 1) % 7)
        self.expect(None, "DOS date (year, month, day, weekday) under faketime", want,
                    lambda o: _probe_date(o.files.get(date_out)))

    def batch(self, name, root=False):
        b = Batch(self, name, root)
        self.batches.append(b)
        return b

    def fixture(self, name, data=b"", mtime=None):
        """A file of the drive; data None makes it a folder."""
        self.files[name.upper()] = (data, mtime)

    def new_name(self, prefix, ext):
        self.counter += 1
        return "%s%03d.%s" % (prefix, self.counter, ext)

    def expect(self, context, what, expected, actual, shown=None):
        """context: the Run the check is about, or a label text."""
        self.checks.append(Check(context, what, expected, actual, shown))

    # Helpers for the common expectations.

    def expect_values(self, run, capture, expected):
        for name in capture.names:
            self.expect(run, "%%%s%%" % name, expected.get(name, ""),
                        lambda o, n=name: (o.values(capture) or {}).get(n))

    def expect_file(self, run, name, expected):
        """expected: the bytes of the file, or None when it must not exist."""
        self.expect(run, "file %s" % name, expected, lambda o: o.files.get(name.upper()))

    def expect_true(self, run, what, predicate, shown=None):
        self.expect(run, what, True, lambda o: bool(predicate(o)), shown)

    def expect_listing(self, run, what, before, after, change):
        """The SET listing captured in `after` is change(the one in `before`)."""
        self.expect(run, what, True,
                    lambda o: o.set_listing(after) == change(o.set_listing(before)),
                    shown=lambda o: {"before": o.set_listing(before),
                                     "after": o.set_listing(after)})

    def expect_env(self, run, what, before, after, change=lambda block: block.raw):
        """The environment block captured in `after` holds change(the block in
        `before`): its bytes when that gives bytes, else its list of strings."""
        def holds(o):
            want = change(o.env(before))
            got = o.env(after)
            return (got.raw if isinstance(want, bytes) else got.strings) == want

        self.expect(run, what, True, holds,
                    shown=lambda o: {"before": o.env(before).describe(),
                                     "after": o.env(after).describe()})

    def expect_env_tail(self, run, what, after, tail):
        """The block captured in `after` holds the bytes `tail` right after its
        closing empty string."""
        def follows(o):
            block = o.env(after)
            return block.raw[block.end + 1:block.end + 1 + len(tail)]

        self.expect(run, what, tail, follows, shown=lambda o: o.env(after).describe())

    # Running.

    def execute(self):
        base = tempfile.mkdtemp(prefix="korvel-dos-")
        drive = os.path.join(base, "c")
        os.mkdir(drive)
        try:
            return self._execute(base, drive)
        finally:
            if not KEEP:
                shutil.rmtree(base, ignore_errors=True)

    def _execute(self, base, drive):
        if self.korvel_path:
            shutil.copyfile(self.korvel_path, os.path.join(drive, "KORVEL.COM"))
        for b in self.batches:
            ending = ["echo [done]>%s" % DONE_FILE] if b is self.main else []
            self.files[b.name.upper()] = (dos_lines(b.lines + ending), None)
        for name, (data, mtime) in self.files.items():
            path = os.path.join(drive, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if data is None:
                os.mkdir(path)
                continue
            with open(path, "wb") as f:
                f.write(data)
            if mtime is not None:
                stamp = time.mktime(mtime.timetuple())
                os.utime(path, (stamp, stamp))
        conf = DOSBOX_CONF_PATH
        env = faked_clock_env(self.when, dict(os.environ, SDL_VIDEODRIVER="dummy",
                                              SDL_AUDIODRIVER="dummy", HOME=base))
        command = ["dosbox", "-conf", conf, "-c", "mount c " + drive, "-c", "c:",
                   "-c", "call T.BAT", "-c", "exit"]
        log_path = os.path.join(base, "dosbox.log")
        finished = True
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, env=env, start_new_session=True)
            try:
                proc.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                finished = False
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                remove_clock_leftovers(proc.pid)
        files = {}
        # Named as DOS names them, with the folders: SAVE\R261222.TXT.
        for folder, _, names in os.walk(drive):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, drive).replace(os.sep, "\\").upper()] = f.read()
        with open(log_path, "rb") as f:
            log_text = f.read().decode("latin-1", "replace")
        if not finished:
            log_text += "\n(killed after %.0f s)" % TIMEOUT
        return Outcome(files, finished and DONE_FILE in files, log_text, base)

    def evaluate(self, outcome):
        """Returns the failure texts; empty when every check holds."""
        failures = []
        if not outcome.finished:
            runs = [c.context for c in self.checks if isinstance(c.context, Run)]
            stuck = next((r.command for r in runs if r.status_file not in outcome.files), None)
            failures.append("the batch file did not run to its end (DOSBox hung or stopped)"
                            "; the first run without a status: %s. DOSBox said:\n%s"
                            % (stuck, _indent(outcome.log[-2000:])))
        for c in self.checks:
            try:
                got = c.actual(outcome)
            except Exception as e:  # a missing or malformed capture file
                got = "<%s: %s>" % (type(e).__name__, e)
            if got == c.expected:
                continue
            if isinstance(c.context, Run):
                text = "%s: %s\n" % (c.context.label, c.what)
                if c.context.label != c.context.command:
                    text += "    command:  %s\n" % c.context.command
            else:
                text = "%s: %s\n" % (c.context or "harness", c.what)
            text += "    expected: %r\n    DOS gave: %r\n" % (c.expected, got)
            if c.shown:
                try:
                    text += "    details:  %r\n" % (c.shown(outcome),)
                except Exception:
                    pass
            failures.append(text)
        return failures


def missing_tools():
    """What a DOSBox run needs and this machine lacks, as a line to print; None
    when DOSBox, nasm and the faked clock's library are all there."""
    if shutil.which("dosbox") is None:
        return "dosbox is not installed (scripts/setup.sh installs it)"
    if shutil.which("nasm") is None:
        return "nasm is not installed (scripts/setup.sh installs it)"
    try:
        libfaketime()
    except RuntimeError as e:
        return str(e)
    return None


def screen_usage(korvel):
    """The usage text as the DOS screen shows it after an argument error. It is
    the host build's own text for the name DOS gives KORVEL.COM (the same
    table and line width make both), its tab shown as the blanks up to the
    next tab stop; the host build lies beside KORVEL.COM in the build folder."""
    host = os.path.join(os.path.dirname(korvel), "korvel")
    text = usage_text(host, "C:\\KORVEL.COM").decode("latin-1")
    return "\n".join(line.expandtabs(8) for line in text.split("\n"))


def _probe_date(data):
    if data is None or len(data) != 5:
        return data
    return (data[0] | data[1] << 8, data[3], data[2], data[4])


def _indent(text):
    return "\n".join("    " + line for line in text.splitlines())


def run_sessions(sessions, jobs):
    """Runs the sessions (in parallel), prints a report, returns True when all passed."""
    results = [None] * len(sessions)

    def one(i):
        t0 = time.monotonic()
        outcome = sessions[i].execute()
        results[i] = (outcome, sessions[i].evaluate(outcome), time.monotonic() - t0)

    threads = []
    sem = threading.Semaphore(jobs)

    def worker(i):
        with sem:
            try:
                one(i)
            except Exception as e:
                results[i] = (None, ["runner error: %r" % e], 0.0)

    for i in range(len(sessions)):
        t = threading.Thread(target=worker, args=(i,))
        t.start()
        threads.append(t)
    for t in threads:
        t.join()

    ok = True
    total_checks = 0
    for s, (outcome, failures, seconds) in zip(sessions, results):
        total_checks += len(s.checks)
        status = "ok  " if not failures else "FAIL"
        day = s.when.strftime("%a %Y-%m-%d %H:%M")
        print("%s %-52s %s  %3d checks  %.1f s" % (status, s.title, day, len(s.checks), seconds))
        if failures:
            ok = False
            for f in failures:
                print(_indent(f))
            if KEEP and outcome is not None:
                print("    folder kept: %s" % outcome.folder)
            else:
                print("    (set KORVEL_DOS_KEEP=1 to keep the DOS folder)")
    print("%s: %d sessions, %d checks" % ("passed" if ok else "FAILED", len(sessions),
                                          total_checks))
    return ok
