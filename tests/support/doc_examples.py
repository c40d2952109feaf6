"""The examples that README.md, doc/KORVEL.TXT, doc/WINDOWS.TXT and doc/korvel.1
show, one row each, with what the run does on the documents' day; and the
readers that take the examples out of the documents, so that a test can hold
every example to a row (tests/cli/examples_test.py) and run the rows on the
host and in DOSBox (tests/dos/suite_examples.py).

The batch files of KORVEL.TXT section 3 (BATCH_RUNS) and the shell scripts
of the man page (SCRIPTS) run whole.

A command as the documents write it, without what follows it on the line (a
redirection, a pipe, a comment) is the row's key. A command that begins with
KORVEL is a DOS example and runs in DOSBox as written; one that begins with
korvel is a Linux example. Every row runs on the host, where ENVtype 3 is the
only store: a DOS example's ENVtype 1 or 2 becomes 3 there, so the host checks
the same values.
"""

import dataclasses
import datetime
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import expect  # noqa: E402

# "On Tuesday 22 December 2026", as every document says.
TODAY = datetime.date(2026, 12, 22)
NOON = datetime.datetime.combine(TODAY, datetime.time(12))
YESTERDAY_MORNING = datetime.datetime(2026, 12, 21, 9, 30)
TWO_DAYS_AGO = datetime.datetime(2026, 12, 20, 18, 0)

DOCUMENTS = ("README.md", "doc/KORVEL.TXT", "doc/WINDOWS.TXT", "doc/korvel.1")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


@dataclasses.dataclass
class Example:
    command: str
    name: str = ""  # the variable; its NAME.bat holds the values with ENVtype 3
    stored: dict = dataclasses.field(default_factory=dict)  # in store order
    status: int = 0
    # Standard output after the banner, with "\n" line ends (None: not checked);
    # or the bytes it begins with.
    out: bytes = b""
    out_begins: bytes = None
    # An argument error's diagnostics, each after "program: "; the usage text
    # follows them.
    errors: tuple = ()
    files: dict = dataclasses.field(default_factory=dict)  # name as given -> last write
    keys: bytes = None  # typed at the confirmation
    # DOS only: (bytes free in the calling shell's block, the status, how many
    # of the values are stored first)
    full: tuple = None
    # Standard output begins with the banner (not with Quiet or PRINT)
    banner: bool = True
    # The name DOS gives NAME.bat with ENVtype 3, when it is not NAME.BAT (8
    # characters before the dot)
    dos_batch: str = None

    @property
    def words(self):
        return self.command.split()[1:]

    @property
    def dos(self):
        return self.command.startswith("KORVEL ")

    def _envtype_at(self):
        """The index of the ENVtype's value among the words, or None."""
        return next((i + 1 for i, w in enumerate(self.words[:-1])
                     if w.upper() in ("ENV", "ENVTYPE")), None)

    @property
    def envtype(self):
        at = self._envtype_at()
        return 1 if at is None else int(self.words[at])

    def host_args(self):
        """The arguments on the host: ENVtype 3 where the example stores in a
        shell. ENV 3 goes in front when the example names no ENVtype: options
        come before the name."""
        words = list(self.words)
        at = self._envtype_at()
        if self.help or self.envtype == 3:
            return words
        if at is None:
            return ["ENV", "3"] + words
        words[at] = "3"
        return words

    @property
    def prints(self):
        """PRINT: the values go to standard output as lines, nothing stored."""
        return any(w.upper() == "PRINT" for w in self.words)

    @property
    def help(self):
        return self.words[:1] in (["/?"], ["-?"], ["--help"], ["--version"])


def confirmed(name, day):
    """The confirmation's two screens, answered Y and Y."""
    return (expect.first_prompt(name, day) + expect.second_prompt(day)).replace(b"\r\n", b"\n")


REPORT = {"REPORT.TXT": YESTERDAY_MORNING}

ROWS = (
    # the values
    Example("KORVEL TODAY", "TODAY", {"TODAY": "1222"}),
    Example("KORVEL TODAY Y", "TODAY", {"TODAY": "261222"}),
    Example("KORVEL LASTMON DOW MON", "LASTMON", {"LASTMON": "1221"}),
    Example("KORVEL LASTFRI DOW FRI ENV 3", "LASTFRI", {"LASTFRI": "1218"}),
    Example("KORVEL WEEK DOW FRI DIF -7", "WEEK", {"WEEK": "1211"}),
    Example("KORVEL DAY WD", "DAY", {"DAY": "TUESDAY"}),
    Example("KORVEL TODAY Y SVAR 7", "TODAY", {"TODAY": "261222", "TODAY2": "261229"}),
    # file age: the word first
    Example("KORVEL AGE FILE REPORT.TXT", "AGE", {"AGEF": "OLDER", "AGE": "1222"}, files=REPORT),
    Example("KORVEL DAY DIF -1 FILE C:\\SAVE\\BACKUP.ZIP", "DAY", {"DAYF": "OLDER", "DAY": "1221"},
            files={"C:\\SAVE\\BACKUP.ZIP": TWO_DAYS_AGO}),
    # where the values go
    Example("KORVEL TODAY ENV 2", "TODAY", {"TODAY": "1222"}),
    Example("KORVEL BOOTDAY Y ENV 2", "BOOTDAY", {"BOOTDAY": "261222"}),
    Example("KORVEL RUNDAY ENV 2", "RUNDAY", {"RUNDAY": "1222"}),
    # MS-DOS 2.00 and SvarCOM in the README's Tested on
    Example("KORVEL V", "V", {"V": "1222"}),
    Example("KORVEL A1 ENV 2", "A1", {"A1": "1222"}),
    Example("KORVEL TODAY ENV 3", "TODAY", {"TODAY": "1222"}),
    # a DOS file name keeps 8 characters before its dot
    Example("KORVEL REPORTDAY1 ENV 3", "REPORTDAY1", {"REPORTDAY1": "1222"},
            dos_batch="REPORTDA.BAT"),
    Example("KORVEL REPORTDAY2 ENV 3", "REPORTDAY2", {"REPORTDAY2": "1222"},
            dos_batch="REPORTDA.BAT"),
    # FMT pictures
    Example("KORVEL TODAY FMT YYYY-MM-DD", "TODAY", {"TODAY": "2026-12-22"}),
    Example("KORVEL WEEK FMT GGGG-WW", "WEEK", {"WEEK": "2026-52"}),
    # PRINT: the line on standard output, nothing stored
    Example("KORVEL TODAY FMT YYYYMMDD PRINT", "TODAY", {"TODAY": "20261222"},
            out=b"TODAY=20261222\n", banner=False),
    Example("KORVEL TODAY FMT YYYY-MM-DD PRINT", "TODAY", {"TODAY": "2026-12-22"},
            out=b"TODAY=2026-12-22\n", banner=False),
    Example("korvel today FMT YYYY-MM-DD PRINT", "TODAY", {"TODAY": "2026-12-22"},
            out=b"TODAY=2026-12-22\n", banner=False),
    # the Windows manual's (run in DOSBox as well: the same program)
    Example("KORVEL STAMP FMT YYYYMMDD ENV 3", "STAMP", {"STAMP": "20261222"}),
    Example("KORVEL WEEK FMT GGGG-WW PRINT", "WEEK", {"WEEK": "2026-52"}, out=b"WEEK=2026-52\n",
            banner=False),
    Example("KORVEL D FMT YYYYMMDD DIF -1 PRINT", "D", {"D": "20261221"}, out=b"D=20261221\n",
            banner=False),
    # Quiet: no banner
    Example("KORVEL TODAY Q", "TODAY", {"TODAY": "1222"}, banner=False),
    Example("KORVEL TODAY Y Q", "TODAY", {"TODAY": "261222"}, banner=False),
    # a keyword that waits for its value takes the next word
    Example("KORVEL T DOW ENV 3", status=20, out=b"", errors=("too many arguments",)),
    Example("KORVEL TODAY Y DIF -1 ENV 3", "TODAY", {"TODAY": "261221"}),
    # the confirmation, answered Y Y
    Example("KORVEL TODAY C", "TODAY", {"TODAY": "1222"}, out=confirmed("TODAY", TODAY),
            keys=b"YY"),
    Example("KORVEL RUNDATE C", "RUNDATE", {"RUNDATE": "1222"}, out=confirmed("RUNDATE", TODAY),
            keys=b"YY"),
    # ARGS: options first, then ARGS, then the name
    Example("KORVEL ENV 3 ARGS DOW", "DOW", {"DOW": "1222"}),
    Example("KORVEL ARGS DOW ENV 3", status=20, out=b"",
            # one for each word after the name
            errors=("too many arguments",) * 2),
    # near a full block: each variable is one update, in store order
    Example("KORVEL T SVAR 7 FILE REPORT.TXT", "T", {"TF": "OLDER", "T": "1222", "T2": "1229"},
            files=REPORT, full=(20, 4, 2)),
    # help
    Example("KORVEL /?", status=0, out=None, out_begins=b"Usage: "),
    Example("KORVEL -?", status=0, out=None, out_begins=b"Usage: "),
    # the Linux build
    Example("korvel --help", status=0, out=None, out_begins=b"Usage: "),
    Example("korvel --version"),
    Example("korvel TODAY Y ENV 3", "TODAY", {"TODAY": "261222"}),
    Example("korvel WEEK DOW FRI DIF -7 ENV 3", "WEEK", {"WEEK": "1211"}),
    Example("korvel DAY WD ENV 3", "DAY", {"DAY": "TUESDAY"}),
    Example("korvel AGE FILE report.txt ENV 3", "AGE", {"AGEF": "OLDER", "AGE": "1222"},
            files={"report.txt": YESTERDAY_MORNING}),
    Example("korvel STAMP Y SVAR 7 ENV 3", "STAMP", {"STAMP": "261222", "STAMP2": "261229"}),
    Example("korvel ENV 3 ARGS DOW", "DOW", {"DOW": "1222"}),
    Example("korvel ARGS DOW ENV 3", status=20, out=b"",
            # one for each word after the name
            errors=("too many arguments",) * 2),
)

TABLE = {row.command: row for row in ROWS}


@dataclasses.dataclass
class BatchRun:
    """A batch file of KORVEL.TXT section 3, run as written, in one situation
    (tests/dos/suite_examples.py)."""
    first: str  # the batch file's first line after @ECHO OFF, as written
    situation: str
    shows: str = None  # a line of the screen afterwards
    stored: dict = dataclasses.field(default_factory=dict)  # what the shell then holds
    files: dict = dataclasses.field(default_factory=dict)  # DOS path -> last write
    folders: tuple = ()
    made: tuple = ()  # files that hold the bytes of REPORT.TXT afterwards
    keys: str = None  # typed ahead at the console

BACKUP = {"SAVE\\BACKUP.ZIP": TWO_DAYS_AGO}
FIXTURE = b"fixture\r\n"  # what every fixture file holds

BATCH_RUNS = (
    BatchRun("KORVEL TODAY Y > NUL", "REPORT.TXT and C:\\SAVE", stored={"TODAY": "261222"},
             files=REPORT, folders=("SAVE",), made=("SAVE\\R261222.TXT",)),
    BatchRun("KORVEL BOOTDAY Y ENV 2 > NUL", "from the root shell", stored={"BOOTDAY": "261222"}),
    BatchRun("COMMAND /C NIGHTLY.BAT", "from the root shell", shows="NIGHTLY.BAT ran on 1222",
             stored={"RUNDAY": "1222"}),
    BatchRun("KORVEL LASTFRI DOW FRI ENV 3 > NUL", "CALLed at once",
             shows="The last Friday was 1218", stored={"LASTFRI": "1218"}),
    BatchRun("KORVEL DAY DIF -1 FILE C:\\SAVE\\BACKUP.ZIP > NUL", "a backup of two days ago",
             shows="The backup is more than a day old", stored={"DAYF": "OLDER", "DAY": "1221"},
             files=BACKUP),
    BatchRun("KORVEL DAY DIF -1 FILE C:\\SAVE\\BACKUP.ZIP > NUL", "no backup",
             shows="There is no backup", folders=("SAVE",)),
    BatchRun("KORVEL RUNDATE C", "Y Y typed", shows="Running for 1222", stored={"RUNDATE": "1222"},
             keys="YY"),
    BatchRun("KORVEL RUNDATE C", "X typed", shows="Stopped by the user", keys="X"),
)


# ---------------------------------------------------------------------------
# The examples as each document shows them: (line number, command, the rest
# of the line after the command).

# The program's name and its words, one blank apart; two blanks, a
# redirection, a pipe or a comment end the command.
COMMAND = re.compile(r"(?:\$ )?((?:KORVEL|korvel)(?: [^ <>|#&`\[]+)+)")


def _command(text):
    """(command, the rest of the line), or None when the text shows none (the
    command line's form, with <...> and [...], is no example)."""
    m = COMMAND.match(text)
    if not m:
        return None
    rest = text[m.end():]
    if rest[:1] not in ("", " ") or re.match(r" ?[<\[]", rest):
        return None
    return m.group(1), rest


# A command inside another one's line: cmd.exe's for /f ('...'), a POSIX
# shell's $(...), 4DOS's %@EXECSTR[...].
EMBEDDED = re.compile(r"(?:\('|\$\(|%@EXECSTR\[)((?:KORVEL|korvel)(?: [^ '<>|#&`\[\])]+)+)['\])]")


def embedded(text):
    """The commands that stand inside the text, each with nothing after it."""
    return [(m.group(1), "") for m in EMBEDDED.finditer(text)]


def readme_examples(text):
    """Every code span and every line of a code block that begins with the
    program's name, and every command inside one (embedded)."""
    out = []
    in_block = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            in_block = not in_block
            continue
        if in_block:
            found = _command(line.strip())
            if found:
                out.append((number,) + found)
            out += [(number,) + e for e in embedded(line)]
            continue
        # What a span's line says runs up to the next example's span.
        spans = [(m, _command(m.group(1))) for m in re.finditer(r"`([^`]+)`", line)]
        for m in re.finditer(r"`([^`]+)`", line):
            out += [(number,) + e for e in embedded(m.group(1))]
        spans = [(m, found) for m, found in spans if found]
        ends = [m.start() for m, _ in spans[1:]] + [len(line)]
        for (m, found), end in zip(spans, ends):
            out.append((number, found[0], line[m.end():end]))
    return out


def manual_examples(text):
    """Every indented line of KORVEL.TXT that begins with KORVEL; a line that
    shows the command line's form (with <...>) is none."""
    out = []
    for number, line in enumerate(text.split("\r\n"), 1):
        if not line.startswith(" ") or "<" in line:
            continue
        found = _command(line.strip())
        if found:
            out.append((number,) + found)
        out += [(number,) + e for e in embedded(line)]
    return out


def _man_blocks(text):
    """The lines between .nf and .fi, each block a list of (line number, text)
    with the roff escapes of - and \\ undone."""
    blocks, block = [], None
    for number, line in enumerate(text.split("\n"), 1):
        if line == ".nf":
            block = []
        elif line == ".fi":
            blocks.append(block)
            block = None
        elif block is not None:
            block.append((number, line.replace("\\-", "-").replace("\\e", "\\")))
    return blocks


def man_examples(text):
    """Every shown line that begins with the program's name (or a $ prompt
    before it); what a prompted command prints, on the lines after it, counts
    as the rest of its line."""
    out = []
    for block in _man_blocks(text):
        prompted = False
        for number, line in block:
            found = _command(line)
            out += [(number,) + e for e in embedded(line)]
            if found:
                out.append((number,) + found)
                prompted = line.startswith("$ ")
            elif prompted and not line.startswith("$ "):
                out[-1] = out[-1][:2] + (out[-1][2] + "\n" + line,)
    return out


def man_scripts(source):
    """The shell scripts of the man page: the shown blocks that begin with
    korvel itself or with an eval of its output, not a $ prompt; each a list
    of lines."""
    with open(os.path.join(source, "doc", "korvel.1")) as f:
        blocks = _man_blocks(f.read())
    return [[line for _, line in b] for b in blocks
            if b and b[0][1].startswith(("korvel ", 'eval "$(korvel '))]


# What each script of the man page prints, by its first line.
SCRIPTS = {
    "korvel STAMP Y SVAR 7 ENV 3 >/dev/null || exit 1": b"from 261222 to 261229\n",
    'eval "$(korvel today FMT YYYY-MM-DD PRINT)"': b"today is 2026-12-22\n",
}


READERS = {"README.md": readme_examples, "doc/KORVEL.TXT": manual_examples,
           "doc/WINDOWS.TXT": manual_examples, "doc/korvel.1": man_examples}


def document_examples(source):
    """{document: [(line, command, rest of the line)]}."""
    found = {}
    for document in DOCUMENTS:
        with open(os.path.join(source, document), "rb") as f:
            text = f.read().decode("ascii")
        found[document] = READERS[document](text)
    return found


def quick_start(source):
    """The lines of the README's first batch file (a ```bat block)."""
    with open(os.path.join(source, "README.md")) as f:
        text = f.read()
    return text.split("\n```bat\n", 1)[1].split("\n```", 1)[0].split("\n")


def manual_batch_files(source):
    """The batch files of KORVEL.TXT section 3, each a list of lines: the
    indented blocks. A block that begins with "rem NAME.BAT" is that file,
    which the one before it runs: ([lines], {name: [lines]})."""
    with open(os.path.join(source, "doc", "KORVEL.TXT"), "rb") as f:
        text = f.read().decode("ascii")
    section = text.split("\r\n3. ", 1)[1].split("\r\n4. ", 1)[0]
    blocks = []
    for part in re.split(r"\r\n(?:\r\n)+", section):
        lines = part.split("\r\n")
        if lines and all(line.startswith("    ") for line in lines):
            blocks.append([line[4:] for line in lines])
    out = []
    for block in blocks:
        called = re.match(r"rem (\S+\.BAT)$", block[0])
        if called and out:
            out[-1][1][called.group(1)] = block[1:]
        else:
            out.append((block, {}))
    return out


def batch_key(lines):
    """The first line after @ECHO OFF: what BatchRun.first names."""
    return next(line for line in lines if line.upper() != "@ECHO OFF")


def claims(rest):
    """What the rest of an example's line says it does: the NAME=VALUE pairs
    and a status number."""
    pairs = dict(re.findall(r"\b([A-Z][A-Z0-9]*)=([A-Z0-9]+(?:[-._/:][A-Z0-9]+)*)", rest))
    status = re.search(r"\bstatus (\d+)\b", rest)
    return pairs, int(status.group(1)) if status else None
