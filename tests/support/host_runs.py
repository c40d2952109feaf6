"""How the Python tests start programs on the host: under a faked clock, and
the built korvel's own usage text. Shared by tests/cli and tests/dos.

The clock is libfaketime preloaded straight into the program, not the
faketime wrapper. Both keep a semaphore and a memory segment named by a pid
(/dev/shm/sem.faketime_sem_<pid>, faketime_shm_<pid>), and a killed run
leaves them behind. The wrapper then fails for every later run that gets the
same pid ("faketime: sem_open: File exists"); the library takes a name that
exists as it is and runs. So the preload goes to the faked program alone: a
process that execs it (setpriv, env) would make the names under its own
identity, and the program would inherit them through FAKETIME_SHARED.
"""

import glob
import os
import subprocess
import tempfile

# Where Debian's libfaketime puts the library: the multiarch folder first, so
# the machine's own architecture wins over a foreign one that is installed too.
LIBFAKETIME_PATTERNS = ("/usr/lib/*-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib*/faketime/libfaketime.so.1")

# Settings that the library reads (it reads every FAKETIME_* name). One
# inherited from the caller's environment would change the clock or, like
# FAKETIME_SHARED, tie the run to a wrapper's shared memory that may be gone.
FAKETIME_SETTINGS = ("FAKETIME", "FAKERANDOM_SEED", "FAKE_UTIME", "NO_FAKE_STAT")

# Why each variable the faked run gets:
# | variable     | value                      | why                                       |
# |--------------|----------------------------|-------------------------------------------|
# | LD_PRELOAD   | the library alone          | no other preload rides along              |
# | FAKETIME     | "@YYYY-MM-DD HH:MM:SS"     | starts there and runs on, as the wrapper  |
# | ASAN_OPTIONS | verify_asan_link_order=0   | a sanitized build accepts the preload     |
# | NO_FAKE_STAT | "1", when asked            | file times stay as touch set them         |


def libfaketime():
    for pattern in LIBFAKETIME_PATTERNS:
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    raise RuntimeError("libfaketime.so.1 not found (scripts/setup.sh installs libfaketime)")


def is_faketime_setting(name):
    return name == "LD_PRELOAD" or name.startswith(FAKETIME_SETTINGS)


def faked_clock_env(when, base=None, fake_stat=True):
    """The environment for a program whose clock starts at `when` (a datetime,
    local time of the program's TZ): `base` (default: this process's
    environment) without any faked-clock setting of its own, plus the preload.
    With fake_stat False the program reads file times unshifted."""
    env = {k: v for k, v in (os.environ if base is None else base).items()
           if not is_faketime_setting(k)}
    env["LD_PRELOAD"] = libfaketime()
    env["FAKETIME"] = when.strftime("@%Y-%m-%d %H:%M:%S")
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    if not fake_stat:
        env["NO_FAKE_STAT"] = "1"
    return env


def remove_clock_leftovers(pid):
    """What the library kept for a faked process that was killed, so that the
    names do not pile up in /dev/shm. Only for a pid of our own run."""
    for name in ("sem.faketime_sem_%d" % pid, "faketime_shm_%d" % pid):
        try:
            os.remove(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def usage_text(korvel, program):
    """The usage text that the built korvel prints after an argument error when
    started as `program` (its argv[0]). The bytes are fixed once, in the front
    unit tests; the command-line and DOSBox tests take them from here."""
    env = {k: v for k, v in os.environ.items() if not is_faketime_setting(k)}
    with tempfile.TemporaryDirectory(prefix="korvel-usage-") as folder:
        result = subprocess.run([program], executable=os.path.abspath(korvel), cwd=folder,
                                env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=60)
    at = result.stderr.find(b"Usage: ")
    if result.returncode != 20 or at < 0:
        raise RuntimeError("%s with no arguments: status %d, %r" %
                           (korvel, result.returncode, result.stderr))
    return result.stderr[at:]


def option_help(korvel):
    """What the built korvel's help shows between its usage text and its manual
    line: a line for each option, then the ERRORLEVEL rule. Its content is
    checked against the usage text in tests/cli; the installed korvel and
    KORVEL.COM must show the same lines."""
    result = subprocess.run([os.path.abspath(korvel), "--help"], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    lines = result.stdout.split(b"\n")[1:]  # after the banner
    while lines and (lines[0].startswith(b"Usage: ") or lines[0].startswith(b"\t")):
        lines.pop(0)
    end = next((i for i, line in enumerate(lines) if line.startswith(b"Manual: ")), None)
    if result.returncode != 0 or end is None:
        raise RuntimeError("%s --help: status %d, %r" % (korvel, result.returncode, result.stdout))
    return b"".join(line + b"\n" for line in lines[:end])
