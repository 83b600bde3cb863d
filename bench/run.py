#!/usr/bin/env python3
"""Benchmarks tarv against the floor program and find, and prints Markdown tables.

Builds tarv and bench/floor.cpp in the release preset, makes its data sets in a
temporary directory, runs every mode of tarv side by side with the floor
program and `find -printf` doing the same status lookups, and writes to
standard output the median wall time of the runs (warm cache), the ratio to
the floor, the peak resident memory (GNU time's %M, taken on the warm-up run),
the time per entry at 10,000, 100,000 and 1,000,000 entries, the column
fitting at growing line widths, the name order on hostile name sets against
a plain strcoll sort (the floor's -c) and LC_ALL=C, and how the goals stand.

Two kinds of rows:
  user conditions  as people run it: TZ unset (the machine's zone),
                   LANG=en_US.UTF-8, short layouts written to a
                   pseudo-terminal 160 columns wide that is drained as a
                   terminal would be, long layouts to /dev/null; data sets
                   with varied sizes, times spread over years, several owners,
                   links, and names mixing ASCII, accented Latin, CJK and a
                   few control characters, and names built from shared words
  comparison       the earlier rows: LC_ALL set, TZ=UTC, output to /dev/null,
                   empty files that share one time

Options:
  --runs N         timed runs per command (default 5, after one untimed warm-up)
  --quick          3 runs and no million-entry data set (a first look only)
  --skip-million   leave out the 1,000,000-entry data set
  --only TEXT      only the rows whose data set key or mode contains TEXT
  --timeout S      a run that takes longer than S seconds (default 60) is
                   stopped and shown as "> S s"
  --data-dir DIR   make the data sets in DIR and keep them for the next run
                   (reused when already there); default: a temporary directory
                   that is removed at the end
  --no-build       use the binaries already in build/release
  --before PATH    another tarv binary (say, an earlier commit's release
                   build) run in the same rounds; each row then shows its
                   median and tarv/before, and a last table lists the rows
                   that moved most
"""

import argparse
import contextlib
import errno
import fcntl
import os
import random
import select
import shutil
import statistics
import subprocess
import struct
import sys
import tempfile
import termios
import time
from pathlib import Path

GNU_TIME = "/usr/bin/time"
ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"
TARV = BUILD / "tarv"
# The earlier tarv of --before, run beside TARV in every row when given.
BEFORE = None
FLOOR = BUILD / "bench" / "tarv_floor"
UTF8_LOCALE = "en_US.UTF-8"

# The floor run each tarv mode is read against: the least work that mode needs.
FLOOR_NAMES = []
FLOOR_LONG = ["-l"]
FLOOR_LONG_ALL = ["-l", "-a"]
FLOOR_LONG_RECURSIVE = ["-l", "-R"]

# find's peer of each kind of run: names only, or the fields of a long line.
FIND_NAMES = "%f\n"
# Owners and groups as numbers: find looks a name up anew for every line,
# which would time its name lookups rather than its listing.
FIND_LONG = "%M %n %U %G %s %t %f\n"


class Mode:
    """One row: tarv's options, the floor's options and find's -printf format.

    A user-conditions row runs with LANG=locale and TZ unset, and with
    terminal set writes to a pseudo-terminal; the others run with
    LC_ALL=locale and TZ=UTC and write to /dev/null.
    """

    def __init__(self, label, tarv_args, floor_args, find_format, locale="C", recursive=False,
                 user=False, terminal=False):
        self.label = label
        self.tarv_args = tarv_args
        self.floor_args = floor_args
        self.find_format = find_format
        self.locale = locale
        self.recursive = recursive
        self.user = user
        self.terminal = terminal
        # What the results are filed under: the same options in user
        # conditions are another row.
        self.key = label + (" (user conditions)" if user else "")


M_ONE = Mode("-1", ["-1"], FLOOR_NAMES, FIND_NAMES)
M_LONG = Mode("-l", ["-l"], FLOOR_LONG, FIND_LONG)
M_ONE_UTF8 = Mode(f"-1, LC_ALL={UTF8_LOCALE}", ["-1"], FLOOR_NAMES, FIND_NAMES, UTF8_LOCALE)
M_LONG_UTF8 = Mode(f"-l, LC_ALL={UTF8_LOCALE}", ["-l"], FLOOR_LONG, FIND_LONG, UTF8_LOCALE)
MAIN_MODES = [
    M_ONE,
    M_LONG,
    Mode("-la", ["-la"], FLOOR_LONG_ALL, FIND_LONG),
    Mode("-C -w 200", ["-C", "-w", "200"], FLOOR_NAMES, FIND_NAMES),
    Mode("-t", ["-t"], FLOOR_LONG, "%T@ %f\n"),
    Mode("-S", ["-S"], FLOOR_LONG, "%s %f\n"),
    # Colors tell executables by their mode bits, so every file is looked up.
    Mode("--color=always", ["--color=always"], FLOOR_LONG, "%y %m %f\n"),
    M_ONE_UTF8,
]
TREE_MODES = [Mode("-lR", ["-lR"], FLOOR_LONG_RECURSIVE, "%M %n %U %G %s %t %p\n", recursive=True)]
UTF8_MODES = [
    M_ONE,
    M_ONE_UTF8,
    Mode(f"-C -w 200, LC_ALL={UTF8_LOCALE}", ["-C", "-w", "200"], FLOOR_NAMES, FIND_NAMES, UTF8_LOCALE),
    M_LONG_UTF8,
]
MILLION_MODES = [M_ONE, M_ONE_UTF8, M_LONG, M_LONG_UTF8]
SCALING_MODES = [M_ONE, M_LONG]

# The user-conditions rows. The short layouts go to a terminal and are read
# against the floor's names run on the same terminal; the long layouts go to
# /dev/null and are read against the floor's long run.
TERMINAL_WIDTH = 160
FIND_KIND = "%y %m %f\n"


def user_short(label, args, floor_args=FLOOR_NAMES, find_format=FIND_NAMES):
    return Mode(label, args, floor_args, find_format, UTF8_LOCALE, user=True, terminal=True)


def user_long(label, args, floor_args=FLOOR_LONG):
    return Mode(label, args, floor_args, FIND_LONG, UTF8_LOCALE, user=True)


U_ONE = user_short("-1", ["-1"])
U_LONG = user_long("-l", ["-l"])
USER_SHORT_MODES = [
    U_ONE,
    # -F needs each member's type, and an executable's mode bits.
    user_short("-1F", ["-1F"], FLOOR_LONG, FIND_KIND),
    user_short("-C", ["-C"]),
    user_short("-CF", ["-CF"], FLOOR_LONG, FIND_KIND),
    user_short("-x", ["-x"]),
    user_short("-xF", ["-xF"], FLOOR_LONG, FIND_KIND),
    user_short("-m", ["-m"]),
    user_short("-mF", ["-mF"], FLOOR_LONG, FIND_KIND),
    user_short("-C --color=always", ["-C", "--color=always"], FLOOR_LONG, FIND_KIND),
]
USER_LONG_MODES = [
    U_LONG,
    user_long("-la", ["-la"], FLOOR_LONG_ALL),
    user_long("-lh", ["-lh"]),
    user_long("-lt", ["-lt"]),
]
USER_MODES = USER_SHORT_MODES + USER_LONG_MODES


def sort_mode(label, args, locale, floor_args, find_format):
    """A sort order on its own: names only, to /dev/null, TZ unset."""
    return Mode(f"{label}, {'LANG=' + locale if locale != 'C' else 'LC_ALL=C'}",
                ["-1"] + args, floor_args, find_format, locale, user=locale != "C")


SORTS = [("name", [], FLOOR_NAMES, FIND_NAMES), ("-t", ["-t"], FLOOR_LONG, "%T@ %f\n"),
         ("-S", ["-S"], FLOOR_LONG, "%s %f\n"), ("-X", ["-X"], FLOOR_NAMES, FIND_NAMES),
         ("-v", ["-v"], FLOOR_NAMES, FIND_NAMES)]
SORT_MODES = [sort_mode(label, args, locale, floor_args, find_format)
              for label, args, floor_args, find_format in SORTS for locale in ("C", UTF8_LOCALE)]
USER_MILLION_MODES = [U_ONE, U_LONG]

# The name order on names built to defeat its fast path, in en_US.UTF-8:
# read against the floor's -c (std::sort with strcoll, the plain name order)
# in the same locale and against tarv in LC_ALL=C.
M_HOSTILE = Mode(f"-1, LC_ALL={UTF8_LOCALE}", ["-1"], ["-c"], FIND_NAMES, UTF8_LOCALE)
M_HOSTILE_C = Mode("-1, LC_ALL=C (hostile set)", ["-1"], [], FIND_NAMES)
HOSTILE_MODES = [M_HOSTILE, M_HOSTILE_C]

# Column fitting at growing line widths, over 1,000,000 names; read against
# the -w 80 run of the same layout.
FIT_WIDTHS = ["80", "65535", "3000000", "2147483647"]
FIT_MODES = [Mode(f"{layout} -w {width}", [layout, "-w", width], FLOOR_NAMES, FIND_NAMES)
             for layout in ("-C", "-x") for width in FIT_WIDTHS]


# ---------------------------------------------------------------- data sets

ASCII_NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."
ASCII_FIRST_CHARS = ASCII_NAME_CHARS[:-3]
# Letters of several scripts, so that collation and display width have work.
UTF8_NAME_CHARS = (
    "abcdefghijklmnopqrstuvwxyz"
    + "".join(chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7))
    + "".join(chr(c) for c in range(0x3B1, 0x3CA))  # Greek
    + "".join(chr(c) for c in range(0x430, 0x450))  # Cyrillic
    + "".join(chr(c) for c in range(0x4E00, 0x4E40))  # CJK, double width
)


def unique_names(count, make_name, rng):
    names = set()
    while len(names) < count:
        names.add(make_name(rng))
    return sorted(names)  # a fixed order; the directory's own order is the file system's


def ascii_name(rng):
    length = rng.randint(10, 20)
    return rng.choice(ASCII_FIRST_CHARS) + "".join(rng.choices(ASCII_NAME_CHARS, k=length - 1))


def utf8_name(rng):
    return "".join(rng.choices(UTF8_NAME_CHARS, k=rng.randint(10, 20)))


def make_files(directory, names):
    directory.mkdir(parents=True)
    base = str(directory) + "/"
    for name in names:
        os.mknod(base + name)  # an empty regular file in one system call


def make_flat(directory, count, make_name, seed):
    make_files(directory, unique_names(count, make_name, random.Random(seed)))


def make_tree(directory, seed):
    """2,001 directories (the top, 40 below it, 49 below each of those), 99 files each."""
    rng = random.Random(seed)
    directories = [directory]
    for i in range(40):
        middle = directory / f"dir{i:02d}"
        directories.append(middle)
        directories.extend(middle / f"sub{j:02d}" for j in range(49))
    for d in directories:
        make_files(d, unique_names(99, ascii_name, rng))


# Names as people keep them: mostly ASCII, some accented Latin, some CJK
# (double width), and a few with control characters, which a terminal shows
# as "?".
ACCENTED = "".join(chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7))
CJK = "".join(chr(c) for c in range(0x4E00, 0x4F00)) + "".join(chr(c) for c in range(0x30A1, 0x30F7))
CONTROLS = "\t\x01\x1b\x7f"


def mixed_name(rng):
    kind = rng.random()
    if kind < 0.6:
        return ascii_name(rng)
    if kind < 0.8:
        chars = ASCII_NAME_CHARS[:52] + ACCENTED
    elif kind < 0.995:
        chars = ASCII_NAME_CHARS[:62] + CJK
    else:
        chars = ASCII_NAME_CHARS[:52] + CONTROLS
    name = "".join(rng.choices(chars, k=rng.randint(6, 20)))
    return "x" + name if name[0] in CONTROLS else name


# Names built from shared words, as camera and log folders have them: many
# share long prefixes and differ only in a number.
WORDS = ["report", "été", "résumé", "IMG", "DSC", "photo", "backup", "log", "données",
         "日本", "データ", "写真", "会議", "Zürich", "naïve", "final", "draft", "v2", "août"]
EXTENSIONS = ["txt", "jpg", "log", "pdf", "png", "tar.gz", "csv", "mp4", "", "c"]


def words_name(rng):
    parts = rng.choices(WORDS, k=rng.randint(1, 3))
    number = str(rng.randint(0, 99999 if rng.random() < 0.5 else 999))
    extension = rng.choice(EXTENSIONS)
    return "_".join(parts) + number + ("." + extension if extension else "")


# Owners and groups that have names on most systems, and one that has none.
OWNERS = [0, 1, 2, 3, 65534, 4242]
# Half of the times within six months, the rest over fifteen years, a few
# in the future: the six-month rule and the time memo both have work.
YEAR = 365 * 24 * 3600


def varied_time(rng, now):
    kind = rng.random()
    if kind < 0.5:
        return now - rng.randint(0, YEAR // 2)
    if kind < 0.99:
        return now - rng.randint(YEAR // 2, 15 * YEAR)
    return now + rng.randint(1, 5 * YEAR)


def make_varied_files(directory, names, seed):
    """Files of varied sizes (sparse), modes, owners and times; 3% symbolic
    links (some dangling) and 1% directories."""
    rng = random.Random(seed)
    directory.mkdir(parents=True)
    base = str(directory) + "/"
    now = int(time.time())
    for index, name in enumerate(names):
        path = base + name
        kind = rng.random()
        if kind < 0.03:
            target = names[rng.randrange(len(names))] if rng.random() < 0.9 else "missing_" + name
            os.symlink(target, path)
        elif kind < 0.04:
            os.mkdir(path)
        else:
            os.mknod(path)
            os.truncate(path, int(10 ** rng.uniform(0, 10)) if rng.random() < 0.95 else 0)
            os.chmod(path, rng.choice([0o644, 0o644, 0o644, 0o755, 0o600, 0o664]))
        owner = rng.choice(OWNERS)
        os.chown(path, owner, rng.choice(OWNERS), follow_symlinks=False)
        when = varied_time(rng, now)
        os.utime(path, (when, when), follow_symlinks=False)


def make_varied(directory, count, make_name, seed):
    make_varied_files(directory, unique_names(count, make_name, random.Random(seed)), seed + 100)


# Hostile names: all alike in their primary weights, told apart only by
# punctuation or case, where strxfrm and strcoll disagree; long shared
# beginnings of characters the weight table does not hold.
DECOMPOSED_E = "e\u0301"
HOSTILE_PUNCTUATION = ".-_ '"
JAMO = "".join(chr(c) for c in range(0x1100, 0x1113))
THAI = "".join(chr(c) for c in range(0x0E01, 0x0E2F))


def accent_names(count, rng):
    """Half "é.a" and half "é .a" (decomposed é), each with punctuation after."""
    names = set()
    while len(names) < count:
        beginning = DECOMPOSED_E + (".a" if len(names) % 2 == 0 else " .a")
        names.add(beginning + "".join(rng.choices(HOSTILE_PUNCTUATION, k=rng.randint(1, 8))))
    return sorted(names)


def case_names(count, word):
    """Each letter of word in either case and followed by $ or $-."""
    names = []
    for number in range(count):
        name = ""
        for k, letter in enumerate(word):
            two = (number >> (2 * k)) & 3
            name += (letter.upper() if two & 1 else letter) + ("$-" if two & 2 else "$")
        names.append(name)
    return names


def prefixed_names(count, beginning, alphabet, length, rng):
    names = set()
    while len(names) < count:
        names.add(beginning + "".join(rng.choices(alphabet, k=length)))
    return sorted(names)


class DataSet:
    def __init__(self, key, title, entries, make):
        self.key = key
        self.title = title
        self.entries = entries
        self.make = make
        self.path = None


def data_sets(skip_million):
    sets = [
        DataSet("n10k", "10,000 names", 10_000, lambda d: make_flat(d, 10_000, ascii_name, 1)),
        DataSet("n100k", "100,000 names", 100_000, lambda d: make_flat(d, 100_000, ascii_name, 2)),
        DataSet("tree", "tree: 2,001 directories, 200,099 entries", 2_001 * 99 + 2_000,
                lambda d: make_tree(d, 3)),
        DataSet("utf8", "100,000 UTF-8 names", 100_000, lambda d: make_flat(d, 100_000, utf8_name, 4)),
    ]
    sets += [
        DataSet("mixed", "100,000 varied files, mixed names", 100_000,
                lambda d: make_varied(d, 100_000, mixed_name, 6)),
        DataSet("words", "100,000 varied files, names of shared words", 100_000,
                lambda d: make_varied(d, 100_000, words_name, 7)),
    ]
    jamo_234 = "".join(random.Random(11).choices(JAMO, k=78))
    jamo_240 = "".join(random.Random(12).choices(JAMO, k=80))
    thai_240 = "".join(random.Random(13).choices(THAI, k=80))
    sets += [
        DataSet("h_accents", "20,000 names é.a or é .a and punctuation", 20_000,
                lambda d: make_files(d, accent_names(20_000, random.Random(21)))),
        DataSet("h_cases", "16,384 names a$b$ to A$-B$-", 16_384,
                lambda d: make_files(d, case_names(16_384, "abcdefg"))),
        DataSet("h_jamo_cases", "2,048 names a$b$ to A$-B$- behind 234 bytes of jamo", 2_048,
                lambda d: make_files(d, [jamo_234 + n for n in case_names(2_048, "abcdef")])),
        DataSet("h_jamo", "5,000 names behind 240 bytes of jamo", 5_000,
                lambda d: make_files(d, prefixed_names(5_000, jamo_240, JAMO, 5, random.Random(22)))),
        DataSet("h_thai", "5,000 names behind 240 bytes of Thai", 5_000,
                lambda d: make_files(d, prefixed_names(5_000, thai_240, THAI, 5, random.Random(23)))),
        DataSet("h_dash", "20,000 names behind 240 bytes holding U+2013", 20_000,
                lambda d: make_files(d, prefixed_names(20_000, "k" * 120 + "\u2013" + "k" * 117,
                                                         ASCII_NAME_CHARS[:62], 8, random.Random(24)))),
        DataSet("h_byte", "20,000 names behind a 0xFF byte and 239 bytes", 20_000,
                lambda d: make_files(d, ["\udcff" + n for n in prefixed_names(
                    20_000, "k" * 239, ASCII_NAME_CHARS[:62], 8, random.Random(25))])),
        DataSet("h_ascii", "100,000 names behind 240 bytes of ASCII", 100_000,
                lambda d: make_files(d, prefixed_names(100_000, "k" * 240, ASCII_NAME_CHARS[:62], 8,
                                                         random.Random(26)))),
    ]
    if not skip_million:
        sets.append(
            DataSet("n1m", "1,000,000 names", 1_000_000, lambda d: make_flat(d, 1_000_000, ascii_name, 5)))
    return {s.key: s for s in sets}


@contextlib.contextmanager
def data_folder(data_dir, prefix):
    """The folder of the data sets: data_dir, made if need be and kept, or
    else a temporary folder removed at the end."""
    if data_dir is not None:
        data_dir.mkdir(parents=True, exist_ok=True)
        yield data_dir.resolve()
        return
    temporary = tempfile.mkdtemp(prefix=prefix)
    try:
        yield Path(temporary)
    finally:
        shutil.rmtree(temporary, ignore_errors=True)


def prepare(sets, base):
    for s in sets.values():
        s.path = base / s.key
        done = base / (s.key + ".done")
        if done.exists():
            continue
        if s.path.exists():
            shutil.rmtree(s.path)
        started = time.monotonic()
        s.make(s.path)
        done.touch()
        log(f"made {s.title} in {time.monotonic() - started:.1f} s")


# ---------------------------------------------------------------- set-up


def log(text):
    print(text, file=sys.stderr, flush=True)


def build():
    for command in (["cmake", "--preset", "release"],
                    ["cmake", "--build", "--preset", "release", "--target", "tarv", "tarv_floor"]):
        subprocess.run(command, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def have_locale(name):
    wanted = name.lower().replace("-", "")
    try:
        listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    except OSError:
        return False
    return any(l.lower().replace("-", "") == wanted for l in listed)


def apt_install(package):
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(sudo + ["apt-get", "install", "-y", "--no-install-recommends", package],
                   check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def ensure_gnu_time():
    if Path(GNU_TIME).exists():
        return
    try:
        apt_install("time")
    except (OSError, subprocess.CalledProcessError) as failure:
        log(f"cannot install GNU time, peak memory is not measured: {failure}")


def ensure_utf8_locale():
    """Makes en_US.UTF-8 with localedef when it is missing (root or sudo needed)."""
    if have_locale(UTF8_LOCALE):
        return True
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    try:
        if shutil.which("localedef") is None or not Path("/usr/share/i18n/locales/en_US").exists():
            apt_install("locales")
        subprocess.run(sudo + ["localedef", "-i", "en_US", "-f", "UTF-8", UTF8_LOCALE], check=True)
    except (OSError, subprocess.CalledProcessError) as failure:
        log(f"cannot make the locale {UTF8_LOCALE}: {failure}")
    return have_locale(UTF8_LOCALE)


# ---------------------------------------------------------------- measuring


class Sample:
    def __init__(self):
        self.times = []
        self.peak_kib = None
        self.statuses = set()

    @property
    def median_ms(self):
        return statistics.median(self.times)


TIMEOUT_S = 60.0


def open_terminal():
    """A pseudo-terminal TERMINAL_WIDTH columns wide: (master, slave)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, TERMINAL_WIDTH, 0, 0))
    return master, slave


def drain(master, pid, deadline):
    """Reads the terminal until the child has closed it, as a terminal
    emulator would; kills the child at the deadline. Returns whether it ended in time."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.killpg(pid, 9)
            return False
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            if not os.read(master, 1 << 16):
                return True
        except OSError as failure:
            if failure.errno == errno.EIO:  # every copy of the slave side is closed
                return True
            raise


def wait_until(pid, deadline):
    """Waits for the child, killing it at the deadline; its exit status, or None when killed."""
    while True:
        finished, status = os.waitpid(pid, os.WNOHANG)
        if finished:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() >= deadline:
            os.killpg(pid, 9)
            os.waitpid(pid, 0)
            return None
        time.sleep(0.002)


def spawn(argv, env, terminal=False):
    """Runs argv with its output to /dev/null, or to a drained terminal;
    returns the wall time in ms and the exit status (None: stopped at the timeout)."""
    actions = [(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    master = slave = None
    if terminal:
        master, slave = open_terminal()
        actions.append((os.POSIX_SPAWN_DUP2, slave, 1))
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0))
    started = time.perf_counter_ns()
    deadline = time.monotonic() + TIMEOUT_S
    # A group of its own, so that a stopped run takes GNU time's child with it.
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setpgroup=0)
    try:
        if terminal:
            os.close(slave)
            drain(master, pid, deadline)
        status = wait_until(pid, deadline)
    finally:
        if master is not None:
            os.close(master)
    return (time.perf_counter_ns() - started) / 1e6, status


def peak_memory_kib(argv, env, terminal):
    """The child's peak resident set size, through GNU time, and the run's status.

    A child spawned straight from this script would report the script's own
    size: Linux carries the peak over fork and exec.
    """
    if not Path(GNU_TIME).exists():
        return None, spawn(argv, env, terminal)[1]
    with tempfile.NamedTemporaryFile("r") as report:
        _, status = spawn([GNU_TIME, "-f", "%M", "-o", report.name] + argv, env, terminal)
        text = report.read().split()
        return (int(text[-1]) if status is not None and text else None), status


def environment(mode):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if mode.user:
        env["LANG"] = mode.locale  # and no TZ: the machine's own zone
        env["TERM"] = "xterm-256color"
    else:
        env["LC_ALL"] = mode.locale
        env["TZ"] = "UTC"
    if "HOME" in os.environ:
        env["HOME"] = os.environ["HOME"]
    return env


def commands(mode, directory, find):
    find_depth = [] if mode.recursive else ["-mindepth", "1", "-maxdepth", "1"]
    return {
        "tarv": [str(TARV)] + mode.tarv_args + [str(directory)],
        "before": [str(BEFORE)] + mode.tarv_args + [str(directory)],
        "floor": [str(FLOOR)] + mode.floor_args + [str(directory)],
        "find": [find, str(directory)] + find_depth + ["-printf", mode.find_format],
    }


def measure(mode, data, runs, find, programs=("tarv", "floor", "find")):
    """One warm-up, then the runs of the programs in turn, so drift hits all alike;
    each round starts one program further on, so none is always first.
    A program stopped at the timeout is not run again."""
    argvs = {name: argv for name, argv in commands(mode, data.path, find).items() if name in programs}
    env = environment(mode)
    samples = {name: Sample() for name in argvs}
    for name, argv in argvs.items():
        samples[name].peak_kib, status = peak_memory_kib(argv, env, mode.terminal)
        if status is None:
            samples[name].statuses.add(None)
            samples[name].times.append(TIMEOUT_S * 1000)
    turn = list(argvs.items())
    for round_number in range(runs):
        shift = round_number % len(turn)
        for name, argv in turn[shift:] + turn[:shift]:
            if None in samples[name].statuses:
                continue
            elapsed, status = spawn(argv, env, mode.terminal)
            samples[name].times.append(elapsed)
            samples[name].statuses.add(status)
    return samples


# ---------------------------------------------------------------- report


def ms(value):
    return f"{value:.1f}" if value >= 10 else f"{value:.2f}"


def mib(kib):
    return "n/a" if kib is None else f"{kib / 1024:.1f}"


def failed_mark(sample):
    bad = sorted(s for s in sample.statuses if s not in (0, None))
    return f" (exit {','.join(map(str, bad))})" if bad else ""


def timed_out(sample):
    return None in sample.statuses


def time_cell(sample):
    if timed_out(sample):
        return f"> {TIMEOUT_S:.0f} s"
    return ms(sample.median_ms) + failed_mark(sample)


def ratio_cell(a, b):
    if timed_out(a) or timed_out(b):
        return "n/a"
    return f"{a.median_ms / b.median_ms:.2f}"


def table_header():
    before = "before ms | tarv/before | " if BEFORE else ""
    print(f"| Data set | Mode | floor run | tarv ms | {before}floor ms | find ms | tarv/floor "
          "| find/floor | tarv MiB | floor MiB | find MiB |")
    print("|---|---|---|--:|" + ("--:|--:|" if BEFORE else "") + "--:|--:|--:|--:|--:|--:|--:|")


def table_row(data, mode, samples):
    t, f, p = samples["tarv"], samples["floor"], samples["find"]
    floor_run = " ".join(["floor"] + mode.floor_args)
    before = ""
    if "before" in samples:
        before = f"{time_cell(samples['before'])} | {ratio_cell(t, samples['before'])} | "
    print(f"| {data.title} | `{mode.label}` | `{floor_run}` "
          f"| {time_cell(t)} | {before}{time_cell(f)} | {time_cell(p)} "
          f"| {ratio_cell(t, f)} | {ratio_cell(p, f)} "
          f"| {mib(t.peak_kib)} | {mib(f.peak_kib)} | {mib(p.peak_kib)} |")


def fit_table(results):
    """Column fitting at growing widths: each run against the -w 80 run of its layout."""
    rows = [m for m in FIT_MODES if ("n1m", m.key) in results]
    if not rows:
        return
    print()
    print("Column fitting over 1,000,000 names (LC_ALL=C, output to /dev/null):")
    print()
    print("| Mode | tarv ms | / -w 80 | tarv MiB |")
    print("|---|--:|--:|--:|")
    for mode in rows:
        t = results[("n1m", mode.key)]["tarv"]
        base = results.get(("n1m", f"{mode.tarv_args[0]} -w 80"))
        print(f"| `{mode.label}` | {time_cell(t)} | "
              f"{ratio_cell(t, base['tarv']) if base else 'n/a'} | {mib(t.peak_kib)} |")


def per_entry_table(results, sets):
    keys = [k for k in ("n10k", "n100k", "n1m") if k in sets]
    rows = [(mode, key) for mode in SCALING_MODES for key in keys if (key, mode.key) in results]
    if not rows:
        return
    print()
    print("Time per entry (ns):")
    print()
    print("| Mode | Entries | tarv | floor | find |")
    print("|---|--:|--:|--:|--:|")
    for mode, key in rows:
        samples = results[(key, mode.key)]
        n = sets[key].entries
        cells = " | ".join(f"{samples[p].median_ms * 1e6 / n:.0f}{failed_mark(samples[p])}"
                           for p in ("tarv", "floor", "find"))
        print(f"| `{mode.label}` | {n:,} | {cells} |")


def hostile_table(results, sets):
    """The name order on hostile sets against the strcoll sort and against LC_ALL=C."""
    rows = [k for k in HOSTILE_SETS if (k, M_HOSTILE.key) in results]
    if not rows:
        return
    print()
    print(f"The name order on hostile name sets, LC_ALL={UTF8_LOCALE} against the floor's "
          "`-c` (std::sort with strcoll) in the same locale and against tarv in LC_ALL=C "
          "(output to /dev/null):")
    print()
    print("| Data set | tarv ms | strcoll sort ms | tarv C ms | tarv/strcoll | tarv/C "
          "| tarv MiB | strcoll MiB | tarv C MiB | tarv MiB / C |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|")
    for key in rows:
        t, f = results[(key, M_HOSTILE.key)]["tarv"], results[(key, M_HOSTILE.key)]["floor"]
        c = results.get((key, M_HOSTILE_C.key), {}).get("tarv")
        memory = "n/a" if c is None or None in (t.peak_kib, c.peak_kib) else f"{t.peak_kib / c.peak_kib:.2f}"
        print(f"| {sets[key].title} | {time_cell(t)} | {time_cell(f)} | "
              f"{time_cell(c) if c else 'n/a'} | {ratio_cell(t, f)} | "
              f"{ratio_cell(t, c) if c else 'n/a'} | {mib(t.peak_kib)} | {mib(f.peak_kib)} | "
              f"{mib(c.peak_kib) if c else 'n/a'} | {memory} |")


def before_table(results, sets):
    """Every row against the --before binary, the largest ratio first."""
    rows = [(key, label, r) for (key, label), r in results.items() if "before" in r
            and not timed_out(r["tarv"]) and not timed_out(r["before"])]
    if not rows:
        return
    rows.sort(key=lambda row: row[2]["tarv"].median_ms / row[2]["before"].median_ms, reverse=True)
    print()
    print(f"Every row against `{BEFORE}`, run in the same rounds, the largest ratio first "
          "(the spread is the lowest and highest of the runs):")
    print()
    print("| Data set | Mode | tarv ms | tarv spread | before ms | before spread | tarv/before |")
    print("|---|---|--:|--:|--:|--:|--:|")
    for key, label, r in rows:
        t, b = r["tarv"], r["before"]
        print(f"| {sets[key].title} | `{label}` | {time_cell(t)} | {ms(min(t.times))}-{ms(max(t.times))} "
              f"| {time_cell(b)} | {ms(min(b.times))}-{ms(max(b.times))} | {ratio_cell(t, b)} |")


def goals(results, sets):
    """The speed and memory goals, each as measured value against its limit."""
    def tarv_failed(*keys):
        return any(results[k]["tarv"].statuses != {0} for k in keys if k in results)

    def tarv_timed_out(*keys):
        return any(timed_out(results[k]["tarv"]) for k in keys if k in results)

    def median(key, label, program="tarv"):
        s = results.get((key, label))
        return None if s is None or timed_out(s[program]) else s[program].median_ms

    def quotient(a, b):
        return None if a is None or b is None else a / b

    def ratio(key, label, a="tarv", b="floor"):
        return quotient(median(key, label, a), median(key, label, b))

    def per_entry_growth(label):
        small, large = median("n10k", label), median("n1m", label)
        if small is None or large is None:
            return None
        return (large / sets["n1m"].entries) / (small / sets["n10k"].entries)

    def memory(key, label):
        s = results.get((key, label))
        if s is None or "floor" not in s or s["tarv"].peak_kib is None or s["floor"].peak_kib is None:
            return None
        return s["tarv"].peak_kib / s["floor"].peak_kib

    def worst(values):
        """The largest of the measured values, with the row it comes from."""
        measured = [(v, why) for v, why in values if v is not None]
        return max(measured, key=lambda item: item[0]) if measured else (None, "")

    one, long, one_utf8, long_utf8 = M_ONE.label, M_LONG.label, M_ONE_UTF8.label, M_LONG_UTF8.label
    user_sets = ("mixed", "words")
    short_worst, short_from = worst((ratio(k, m.key), f"{k} `{m.label}`")
                                    for k in user_sets for m in USER_SHORT_MODES)
    long_worst, long_from = worst((ratio(k, m.key), f"{k} `{m.label}`")
                                  for k in user_sets for m in USER_LONG_MODES)
    c_sorts = [m for m in SORT_MODES if m.locale == "C"]
    utf8_sorts = [m for m in SORT_MODES if m.locale != "C"]
    locale_worst, locale_from = worst(
        (quotient(median("words", u.key), median("words", c.key)), f"`{u.label}`")
        for u, c in zip(utf8_sorts, c_sorts))
    c_sort_worst, c_sort_from = worst((ratio("words", m.key), f"`{m.label}`") for m in c_sorts)
    memory_worst, memory_from = worst(
        (memory(k, label), f"{k} `{label}`") for (k, label) in results if k != "n10k")
    hostile_worst, hostile_from = worst(
        (ratio(k, M_HOSTILE.key), k) for k in HOSTILE_SETS)
    hostile_memory_worst, hostile_memory_from = worst(
        (quotient(results[(k, M_HOSTILE.key)]["tarv"].peak_kib,
                  results[(k, M_HOSTILE_C.key)]["tarv"].peak_kib)
         if (k, M_HOSTILE.key) in results and (k, M_HOSTILE_C.key) in results else None, k)
        for k in HOSTILE_SETS)
    fit_worst, fit_from = worst(
        (quotient(median("n1m", m.key), median("n1m", f"{m.tarv_args[0]} -w 80")), f"`{m.label}`")
        for m in FIT_MODES)
    rows = [
        ("Every short layout in user conditions / floor's names run (worst: "
         f"{short_from})", short_worst, 2.0,
         [(k, m.key) for k in user_sets for m in USER_SHORT_MODES]),
        ("`-l`, `-la`, `-lh`, `-lt` in user conditions / floor's long run (worst: "
         f"{long_from})", long_worst, 1.3,
         [(k, m.key) for k in user_sets for m in USER_LONG_MODES]),
        (f"Every sort order on shared-word names, {UTF8_LOCALE} / C (worst: {locale_from})",
         locale_worst, 2.0, [("words", m.key) for m in SORT_MODES]),
        (f"Every sort order on shared-word names in C / floor (worst: {c_sort_from})",
         c_sort_worst, 1.5, [("words", m.key) for m in c_sorts]),
        (f"Peak memory / floor, every row (worst: {memory_from})", memory_worst, 1.5, []),
        (f"Name order on hostile sets / strcoll sort (worst: {hostile_from})", hostile_worst, 1.5,
         [(k, M_HOSTILE.key) for k in HOSTILE_SETS]),
        (f"Peak memory on hostile sets, {UTF8_LOCALE} / C (worst: {hostile_memory_from})",
         hostile_memory_worst, 1.5, [(k, M_HOSTILE.key) for k in HOSTILE_SETS]),
        (f"Column fitting over 1,000,000 names, any width / -w 80 (worst: {fit_from})",
         fit_worst, 2.0, [("n1m", m.key) for m in FIT_MODES]),
        ("`tarv -1` on 100,000 names / floor", ratio("n100k", one), 1.3, [("n100k", one)]),
        ("`tarv -l` on 100,000 names / floor -l", ratio("n100k", long), 1.5, [("n100k", long)]),
        ("`tarv -lR` on the tree / floor -l -R", ratio("tree", "-lR"), 1.5, [("tree", "-lR")]),
        (f"`tarv -1` on 1,000,000 names, {UTF8_LOCALE} / C",
         quotient(median("n1m", one_utf8), median("n1m", one)), 2.0,
         [("n1m", one), ("n1m", one_utf8)]),
        ("`tarv -1` time per entry, 1,000,000 / 10,000", per_entry_growth(one), 1.5,
         [("n10k", one), ("n1m", one)]),
        ("`tarv -l` time per entry, 1,000,000 / 10,000", per_entry_growth(long), 1.5,
         [("n10k", long), ("n1m", long)]),
        ("`tarv -l` peak memory on 1,000,000 names / floor, C", memory("n1m", long), 1.5,
         [("n1m", long)]),
        (f"`tarv -l` peak memory on 1,000,000 names / floor, {UTF8_LOCALE}",
         memory("n1m", long_utf8), 1.5, [("n1m", long_utf8)]),
    ]
    print()
    print("Goals:")
    print()
    print("| Measure | Value | At most | Met |")
    print("|---|--:|--:|---|")
    for text, value, limit, keys in rows:
        if value is None:
            print(f"| {text} | not measured | {limit} | |")
        elif tarv_timed_out(*keys):
            print(f"| {text} | {value:.2f} | {limit} | no: tarv stopped at the timeout |")
        elif tarv_failed(*keys):
            print(f"| {text} | {value:.2f} | {limit} | no: tarv failed |")
        else:
            print(f"| {text} | {value:.2f} | {limit} | {'yes' if value <= limit else 'no'} |")


def git_description():
    def git(*args):
        return subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True).stdout.strip()
    commit = git("rev-parse", "--short", "HEAD") or "unknown"
    dirty = " with uncommitted changes" if git("status", "--porcelain", "--untracked-files=no") else ""
    return commit + dirty


def machine_description():
    cpu = "unknown CPU"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} CPUs, Linux {os.uname().release}"


def file_system_of(path):
    """The type of the file system holding path, from the longest matching mount point."""
    best, kind = "", "unknown"
    try:
        for line in Path("/proc/self/mounts").read_text().splitlines():
            fields = line.split()
            point = fields[1]
            if (str(path) + "/").startswith(point.rstrip("/") + "/") and len(point) >= len(best):
                best, kind = point, fields[2]
    except OSError:
        pass
    return kind


def check_names_match(data, find):
    """tarv -1 and the floor must print the same names in the C locale, or the times compare nothing."""
    argvs = commands(M_ONE, data.path, find)
    env = environment(M_ONE)
    outputs = [subprocess.run(argvs[p], env=env, capture_output=True).stdout for p in ("tarv", "floor")]
    return outputs[0] == outputs[1]


# ---------------------------------------------------------------- main

# What is measured, in the order of the report: the user-conditions rows
# first, then the comparison rows of the earlier table, then the fitting.
USER_PLAN = [("mixed", USER_MODES), ("words", USER_MODES), ("words", SORT_MODES),
             ("n1m", USER_MILLION_MODES)]
COMPARISON_PLAN = [("n100k", MAIN_MODES), ("tree", TREE_MODES), ("utf8", UTF8_MODES),
                   ("n10k", SCALING_MODES), ("n1m", MILLION_MODES)]
FIT_PLAN = [("n1m", FIT_MODES)]
HOSTILE_SETS = ["h_accents", "h_cases", "h_jamo_cases", "h_jamo", "h_thai", "h_dash", "h_byte", "h_ascii"]
HOSTILE_PLAN = [(key, HOSTILE_MODES) for key in HOSTILE_SETS]


def main():
    global TIMEOUT_S, BEFORE
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--skip-million", action="store_true")
    parser.add_argument("--only")
    parser.add_argument("--timeout", type=float, default=TIMEOUT_S)
    parser.add_argument("--data-dir", type=Path)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--before", type=Path)
    options = parser.parse_args()
    if options.quick:
        options.runs = 3
        options.skip_million = True
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    TIMEOUT_S = options.timeout
    if options.before:
        if not os.access(options.before, os.X_OK):
            parser.error(f"--before: {options.before} is not an executable")
        BEFORE = options.before.resolve()

    find = shutil.which("find")
    if find is None:
        sys.exit("find is needed as the peer")
    if not options.no_build:
        build()
    utf8 = ensure_utf8_locale()
    ensure_gnu_time()

    with data_folder(options.data_dir, "tarv-bench-") as base:
        sets = data_sets(options.skip_million)
        prepare(sets, base)
        results = {}
        started = time.monotonic()
        for key, modes in USER_PLAN + COMPARISON_PLAN + FIT_PLAN + HOSTILE_PLAN:
            if key not in sets:
                continue
            for mode in modes:
                if mode.locale != "C" and not utf8:
                    continue
                if options.only and options.only not in key and options.only not in mode.label:
                    continue
                log(f"{sets[key].title}: {mode.label}")
                programs = ("tarv", "floor", "find")
                if mode in FIT_MODES or mode is M_HOSTILE_C:
                    programs = ("tarv",)
                elif mode is M_HOSTILE:
                    programs = ("tarv", "floor")
                if BEFORE:
                    programs += ("before",)
                results[(key, mode.key)] = measure(mode, sets[key], options.runs, find, programs)
        names_match = check_names_match(sets["n10k"], find)
        report(results, sets, options, names_match, base, time.monotonic() - started)


def print_rows(results, sets, plan):
    table_header()
    for key, modes in plan:
        if key == "n10k":  # only in the time per entry
            continue
        for mode in modes:
            if (key, mode.key) in results:
                table_row(sets[key], mode, results[(key, mode.key)])


def report(results, sets, options, names_match, base, seconds):
    print(f"tarv at commit {git_description()}; {machine_description()}; "
          f"data on {file_system_of(base)}, warm cache; "
          f"median of {options.runs} runs after one warm-up; peak = maximum resident set size. "
          f"Measuring took {seconds:.0f} s.")
    print()
    print(f"`tarv -1` prints the same names as the floor: {'yes' if names_match else 'NO'}.")
    if any(s.statuses - {0, None} for r in results.values() for s in r.values()):
        print("A time marked \"(exit N)\" comes from runs that ended with that status.")
    print()
    print(f"In user conditions: LANG={UTF8_LOCALE}, TZ unset (the machine's zone), short layouts "
          f"on a pseudo-terminal {TERMINAL_WIDTH} columns wide, drained; long layouts and sort "
          "orders to /dev/null:")
    print()
    print_rows(results, sets, USER_PLAN)
    print()
    print("For comparison with earlier tables: LC_ALL as shown (C when not shown), TZ=UTC, "
          "output to /dev/null, empty files sharing one time:")
    print()
    print_rows(results, sets, COMPARISON_PLAN)
    per_entry_table(results, sets)
    fit_table(results)
    hostile_table(results, sets)
    before_table(results, sets)
    goals(results, sets)


if __name__ == "__main__":
    main()
