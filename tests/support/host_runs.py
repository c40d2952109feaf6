"""How the Python tests start programs on the host: under a faked clock, and
the built korvel's own usage text. Shared by tests/cli and tests/dos; the
clock also by the Wine tests.

The clock is libfaketime preloaded straight into the program, not the
faketime wrapper, so that the preload goes to the faked program alone: a
process that execs it (setpriv, env) would be faked too.

libfaketime (0.9.10) keeps a semaphore and a memory segment for a faked
process and those it starts, named by a pid (/dev/shm/sem.faketime_sem_<pid>,
faketime_shm_<pid>) and handed on in FAKETIME_SHARED: the first faked process
that finds no FAKETIME_SHARED makes them under its own pid, and only its
normal exit removes them. Many faked processes end otherwise: the wine and
wineserver commands are shell scripts that exec the real programs, a shell
(sh -c) ends by _exit, so do the programs of Wine, and a killed run ends at
once; each left its pair, hundreds for one Wine test. So each faked
environment names a pair made for it beforehand, by the library itself, in
`env true` (env makes the pair, then execs true, which inherits it and leaves
it), and the test removes its pairs as it ends, when its faked runs have
ended. A faked process then makes no names of its own.
"""

import atexit
import glob
import os
import shutil
import subprocess
import tempfile
import threading

# Where Debian's libfaketime puts the library: the multiarch folder first, so
# the machine's own architecture wins over a foreign one that is installed too.
LIBFAKETIME_PATTERNS = ("/usr/lib/*-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib*/faketime/libfaketime.so.1")

# Settings that the library reads (it reads every FAKETIME_* name). One
# inherited from the caller's environment would change the clock or, like
# FAKETIME_SHARED, tie the run to names that another run owns.
FAKETIME_SETTINGS = ("FAKETIME", "FAKERANDOM_SEED", "FAKE_UTIME", "NO_FAKE_STAT")

# Why each variable the faked run gets:
# | variable        | value                      | why                                     |
# |-----------------|----------------------------|-----------------------------------------|
# | LD_PRELOAD      | the library alone          | no other preload rides along            |
# | FAKETIME        | "@YYYY-MM-DD HH:MM:SS"     | starts there and runs on, as the        |
# |                 |                            | wrapper                                 |
# | FAKETIME_SHARED | "/SEMAPHORE /SEGMENT"      | names made for it, which the test       |
# |                 |                            | removes (each process still starts the  |
# |                 |                            | clock at its own start)                 |
# | ASAN_OPTIONS    | verify_asan_link_order=0   | a sanitized build accepts the preload   |
# | NO_FAKE_STAT    | "1", when asked            | file times stay as touch set them       |

# The pids under which this test had names made; removed as it ends.
_made = []
_made_lock = threading.Lock()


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
    environment) without any faked-clock setting of its own, plus the preload
    and names of its own. With fake_stat False the program reads file times
    unshifted."""
    env = {k: v for k, v in (os.environ if base is None else base).items()
           if not is_faketime_setting(k)}
    env["LD_PRELOAD"] = libfaketime()
    env["FAKETIME"] = when.strftime("@%Y-%m-%d %H:%M:%S")
    env["FAKETIME_SHARED"] = "/faketime_sem_%d /faketime_shm_%d" % ((made_names(env),) * 2)
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    if not fake_stat:
        env["NO_FAKE_STAT"] = "1"
    return env


def made_names(env):
    """The pid under which the library made a semaphore and a segment, with the
    layout of its own version, for the faked environment. They are open to
    every user: a faked run as another user (nobody) that could not open them
    would make its own, and fail where its pid's names are taken, as another
    run on the machine may have left them."""
    maker = subprocess.Popen([shutil.which("env"), "true"], stdin=subprocess.DEVNULL,
                             env={k: env[k] for k in ("LD_PRELOAD", "FAKETIME")})
    maker.wait(timeout=60)
    with _made_lock:
        if not _made:
            atexit.register(remove_made_names)
        _made.append(maker.pid)
    for name in clock_names(maker.pid):
        os.chmod(os.path.join("/dev/shm", name), 0o666)
    return maker.pid


def clock_names(pid):
    """The library's names for the pid, as /dev/shm holds them."""
    return ("sem.faketime_sem_%d" % pid, "faketime_shm_%d" % pid)


def remove_made_names():
    with _made_lock:
        for pid in _made:
            remove_clock_leftovers(pid)
        del _made[:]


def remove_clock_leftovers(pid):
    """The library's names for the pid, so that they do not pile up in /dev/shm:
    those that a faked process that was killed made, or that this test had made.
    Only for a pid of our own run, whose faked processes have ended."""
    for name in clock_names(pid):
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
