#!/usr/bin/env python3
"""Benchmarks tarv against the floor program and find, and prints a Markdown table.

Builds tarv and bench/floor.cpp in the release preset, makes its data sets in a
temporary directory, runs every mode of tarv side by side with the floor
program and `find -printf` doing the same status lookups, and writes to
standard output the median wall time of the runs (output to /dev/null, warm
cache), the ratio to the floor, the peak resident memory (GNU time's %M, taken
on the warm-up run), the time per entry
at 10,000, 100,000 and 1,000,000 entries, and how the goals stand.

Options:
  --runs N         timed runs per command (default 5, after one untimed warm-up)
  --quick          3 runs and no million-entry data set (a first look only)
  --skip-million   leave out the 1,000,000-entry data set
  --data-dir DIR   make the data sets in DIR and keep them for the next run
                   (reused when already there); default: a temporary directory
                   that is removed at the end
  --no-build       use the binaries already in build/release
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

GNU_TIME = "/usr/bin/time"
ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"
TARV = BUILD / "tarv"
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
    """One row: tarv's options, the floor's options and find's -printf format."""

    def __init__(self, label, tarv_args, floor_args, find_format, locale="C", recursive=False):
        self.label = label
        self.tarv_args = tarv_args
        self.floor_args = floor_args
        self.find_format = find_format
        self.locale = locale
        self.recursive = recursive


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
    if not skip_million:
        sets.append(
            DataSet("n1m", "1,000,000 names", 1_000_000, lambda d: make_flat(d, 1_000_000, ascii_name, 5)))
    return {s.key: s for s in sets}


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


def spawn(argv, env):
    """Runs argv with its output to /dev/null; returns the wall time in ms and the exit status."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    started = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    return (time.perf_counter_ns() - started) / 1e6, os.waitstatus_to_exitcode(status)


def peak_memory_kib(argv, env):
    """The child's peak resident set size, through GNU time.

    A child spawned straight from this script would report the script's own
    size: Linux carries the peak over fork and exec.
    """
    if not Path(GNU_TIME).exists():
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        spawn([GNU_TIME, "-f", "%M", "-o", report.name] + argv, env)
        return int(report.read().split()[-1])


def environment(locale):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, "TZ": "UTC"}
    if "HOME" in os.environ:
        env["HOME"] = os.environ["HOME"]
    return env


def commands(mode, directory, find):
    find_depth = [] if mode.recursive else ["-mindepth", "1", "-maxdepth", "1"]
    return {
        "tarv": [str(TARV)] + mode.tarv_args + [str(directory)],
        "floor": [str(FLOOR)] + mode.floor_args + [str(directory)],
        "find": [find, str(directory)] + find_depth + ["-printf", mode.find_format],
    }


def measure(mode, data, runs, find):
    """One warm-up, then the runs of the three programs in turn, so drift hits all alike."""
    argvs = commands(mode, data.path, find)
    env = environment(mode.locale)
    samples = {name: Sample() for name in argvs}
    for name, argv in argvs.items():
        samples[name].peak_kib = peak_memory_kib(argv, env)
    for _ in range(runs):
        for name, argv in argvs.items():
            elapsed, status = spawn(argv, env)
            samples[name].times.append(elapsed)
            samples[name].statuses.add(status)
    return samples


# ---------------------------------------------------------------- report


def ms(value):
    return f"{value:.1f}" if value >= 10 else f"{value:.2f}"


def mib(kib):
    return "n/a" if kib is None else f"{kib / 1024:.1f}"


def failed_mark(sample):
    bad = sorted(s for s in sample.statuses if s != 0)
    return f" (exit {','.join(map(str, bad))})" if bad else ""


def table_header():
    print("| Data set | Mode | floor run | tarv ms | floor ms | find ms | tarv/floor | find/floor "
          "| tarv MiB | floor MiB | find MiB |")
    print("|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|")


def table_row(data, mode, samples):
    t, f, p = samples["tarv"], samples["floor"], samples["find"]
    floor_run = " ".join(["floor"] + mode.floor_args)
    print(f"| {data.title} | `{mode.label}` | `{floor_run}` "
          f"| {ms(t.median_ms)}{failed_mark(t)} | {ms(f.median_ms)}{failed_mark(f)} "
          f"| {ms(p.median_ms)}{failed_mark(p)} "
          f"| {t.median_ms / f.median_ms:.2f} | {p.median_ms / f.median_ms:.2f} "
          f"| {mib(t.peak_kib)} | {mib(f.peak_kib)} | {mib(p.peak_kib)} |")


def per_entry_table(results, sets):
    keys = [k for k in ("n10k", "n100k", "n1m") if k in sets]
    print()
    print("Time per entry (ns):")
    print()
    print("| Mode | Entries | tarv | floor | find |")
    print("|---|--:|--:|--:|--:|")
    for mode in SCALING_MODES:
        for key in keys:
            samples = results[(key, mode.label)]
            n = sets[key].entries
            cells = " | ".join(f"{samples[p].median_ms * 1e6 / n:.0f}{failed_mark(samples[p])}"
                               for p in ("tarv", "floor", "find"))
            print(f"| `{mode.label}` | {n:,} | {cells} |")


def goals(results, sets):
    """The speed and memory goals, each as measured value against its limit."""
    def tarv_failed(*keys):
        return any(results[k]["tarv"].statuses != {0} for k in keys if k in results)

    def ratio(key, label, a="tarv", b="floor"):
        s = results.get((key, label))
        return None if s is None else s[a].median_ms / s[b].median_ms

    def per_entry_growth(label):
        if ("n1m", label) not in results:
            return None
        small = results[("n10k", label)]["tarv"].median_ms / sets["n10k"].entries
        large = results[("n1m", label)]["tarv"].median_ms / sets["n1m"].entries
        return large / small

    def memory(label):
        s = results.get(("n1m", label))
        if s is None or s["tarv"].peak_kib is None:
            return None
        return s["tarv"].peak_kib / s["floor"].peak_kib

    def locale_cost():
        utf8, plain = results.get(("n1m", M_ONE_UTF8.label)), results.get(("n1m", M_ONE.label))
        return None if utf8 is None or plain is None else utf8["tarv"].median_ms / plain["tarv"].median_ms

    one, long, one_utf8, long_utf8 = M_ONE.label, M_LONG.label, M_ONE_UTF8.label, M_LONG_UTF8.label
    rows = [
        ("`tarv -1` on 100,000 names / floor", ratio("n100k", one), 1.3, [("n100k", one)]),
        ("`tarv -l` on 100,000 names / floor -l", ratio("n100k", long), 1.5, [("n100k", long)]),
        ("`tarv -lR` on the tree / floor -l -R", ratio("tree", "-lR"), 1.5, [("tree", "-lR")]),
        (f"`tarv -1` on 1,000,000 names, {UTF8_LOCALE} / C", locale_cost(), 2.0,
         [("n1m", one), ("n1m", one_utf8)]),
        ("`tarv -1` time per entry, 1,000,000 / 10,000", per_entry_growth(one), 1.5,
         [("n10k", one), ("n1m", one)]),
        ("`tarv -l` time per entry, 1,000,000 / 10,000", per_entry_growth(long), 1.5,
         [("n10k", long), ("n1m", long)]),
        ("`tarv -l` peak memory on 1,000,000 names / floor, C", memory(long), 1.5, [("n1m", long)]),
        (f"`tarv -l` peak memory on 1,000,000 names / floor, {UTF8_LOCALE}", memory(long_utf8), 1.5,
         [("n1m", long_utf8)]),
    ]
    print()
    print("Goals:")
    print()
    print("| Measure | Value | At most | Met |")
    print("|---|--:|--:|---|")
    for text, value, limit, keys in rows:
        if value is None:
            print(f"| {text} | not measured | {limit} | |")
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
    env = environment("C")
    outputs = [subprocess.run(argvs[p], env=env, capture_output=True).stdout for p in ("tarv", "floor")]
    return outputs[0] == outputs[1]


# ---------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--skip-million", action="store_true")
    parser.add_argument("--data-dir", type=Path)
    parser.add_argument("--no-build", action="store_true")
    options = parser.parse_args()
    if options.quick:
        options.runs = 3
        options.skip_million = True
    if options.runs < 1:
        parser.error("--runs must be at least 1")

    find = shutil.which("find")
    if find is None:
        sys.exit("find is needed as the peer")
    if not options.no_build:
        build()
    utf8 = ensure_utf8_locale()
    ensure_gnu_time()

    if options.data_dir is not None:
        options.data_dir.mkdir(parents=True, exist_ok=True)
        base, temporary = options.data_dir.resolve(), None
    else:
        temporary = tempfile.mkdtemp(prefix="tarv-bench-")
        base = Path(temporary)
    try:
        sets = data_sets(options.skip_million)
        prepare(sets, base)
        plan = [("n100k", MAIN_MODES), ("tree", TREE_MODES), ("utf8", UTF8_MODES),
                ("n10k", SCALING_MODES), ("n1m", MILLION_MODES)]
        results = {}
        started = time.monotonic()
        for key, modes in plan:
            if key not in sets:
                continue
            for mode in modes:
                if mode.locale != "C" and not utf8:
                    continue
                log(f"{sets[key].title}: {mode.label}")
                results[(key, mode.label)] = measure(mode, sets[key], options.runs, find)
        names_match = check_names_match(sets["n10k"], find)
        report(results, sets, plan, options, names_match, base, time.monotonic() - started)
    finally:
        if temporary is not None:
            shutil.rmtree(temporary, ignore_errors=True)


def report(results, sets, plan, options, names_match, base, seconds):
    print(f"tarv at commit {git_description()}; {machine_description()}; "
          f"data on {file_system_of(base)}, warm cache; output to /dev/null; "
          f"median of {options.runs} runs after one warm-up; peak = maximum resident set size. "
          f"Measuring took {seconds:.0f} s.")
    print()
    print(f"`tarv -1` prints the same names as the floor: {'yes' if names_match else 'NO'}.")
    if any(s.statuses != {0} for r in results.values() for s in r.values()):
        print("A time marked \"(exit N)\" comes from runs that ended with that status.")
    print()
    table_header()
    for key, modes in plan:
        if key == "n10k":  # only in the time per entry
            continue
        for mode in modes:
            if (key, mode.label) in results:
                table_row(sets[key], mode, results[(key, mode.label)])
    per_entry_table(results, sets)
    goals(results, sets)


if __name__ == "__main__":
    main()
