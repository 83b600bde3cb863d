#!/usr/bin/env python3
"""Benchmarks what a run of tarv costs on the listings people run all day, and prints Markdown tables.

Start-up rows: `tarv`, `tarv -l` and `tarv -la` on directories of 0, 10 and
100 entries (varied files: sizes, modes, owners, times spread over years,
links; mixed names), each to a pipe and to a pseudo-terminal 160 columns
wide that is drained as a terminal would be, in LANG=en_US.UTF-8 with TZ
unset. A listing this small costs little more than starting the program,
so each row takes many runs (--runs, default 2,000 of each program),
alternating tarv and the floor program (bench/floor.cpp: `floor`,
`floor -l -o`, `floor -l -a -o`; -o names owners and groups and reads the
local zone, as a long listing must) every run, so that drift hits both
alike. Each run is timed from before posix_spawn to after waitpid, on the
monotonic clock, with standard output read to its end. The table gives
each program's median and quartiles and the ratio of the medians.

Wide row: `tarv -C -w 200` and `tarv -1` on 100,000 UTF-8 names (the data
set of bench/run.py), LC_ALL=en_US.UTF-8, TZ=UTC, output to /dev/null,
against the floor's names run (--wide-runs alternated runs, default 11).

Options:
  --runs N        alternated runs of each program per start-up row (default 2000)
  --wide-runs N   alternated runs of each program per wide row (default 11)
  --only TEXT     only the rows whose label contains TEXT
  --tarv PATH     the tarv binary to measure (default build/release/tarv),
                  e.g. one built from an earlier commit
  --floor PATH    the floor program (default build/release/bench/tarv_floor)
  --data-dir DIR  make the data sets in DIR and keep them for the next run
  --no-build      use the binaries already built (else the release preset
                  builds tarv and the floor first)

The varied files are owned by several users (each with a name), so the data
sets are made as root (as bench/run.py makes its user-conditions sets).
"""

import argparse
import dataclasses
import os
import random
import shutil
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run as bench  # noqa: E402  (the data sets, the terminal and the build)

ENTRY_COUNTS = (0, 10, 100)
# tarv's options and the floor's that do the same lookups.
LISTINGS = [("tarv", [], []), ("tarv -l", ["-l"], ["-l", "-o"]),
            ("tarv -la", ["-la"], ["-l", "-a", "-o"])]
WIDE_LISTINGS = [("tarv -C -w 200", ["-C", "-w", "200"]), ("tarv -1", ["-1"])]


@dataclasses.dataclass
class Row:
    """One row: tarv's and the floor's options, where and how they run."""
    label: str
    tarv_args: list
    floor_args: list
    directory: Path
    env: dict
    output: str  # "pipe", "terminal" or "/dev/null"
    runs: int


def user_environment():
    """LANG=en_US.UTF-8 and no TZ (the machine's own zone), as people run it."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": bench.UTF8_LOCALE,
           "TERM": "xterm-256color"}
    if "HOME" in os.environ:
        env["HOME"] = os.environ["HOME"]
    return env


def comparison_environment():
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": bench.UTF8_LOCALE,
            "TZ": "UTC"}


def timed_run(argv, env, output):
    """One run of argv with its standard output to a pipe, a drained
    pseudo-terminal or /dev/null; the wall time in ns and the exit status."""
    actions = [(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    reader = writer = None
    if output == "terminal":
        reader, writer = bench.open_terminal()
    elif output == "pipe":
        reader, writer = os.pipe()
    if writer is None:
        actions.append((os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0))
    else:
        actions.append((os.POSIX_SPAWN_DUP2, writer, 1))
    started = time.monotonic_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setpgroup=0)
    try:
        if writer is not None:
            os.close(writer)
            bench.drain(reader, pid, time.monotonic() + bench.TIMEOUT_S)
        _, status = os.waitpid(pid, 0)
        elapsed = time.monotonic_ns() - started
    finally:
        if reader is not None:
            os.close(reader)
    return elapsed, os.waitstatus_to_exitcode(status)


def measure(row, tarv, floor):
    """One warm-up of each, then row.runs runs of each, tarv and the floor in turn."""
    argvs = {"tarv": [tarv] + row.tarv_args + [str(row.directory)],
             "floor": [floor] + row.floor_args + [str(row.directory)]}
    times = {name: [] for name in argvs}
    statuses = {name: set() for name in argvs}
    for argv in argvs.values():
        timed_run(argv, row.env, row.output)
    for _ in range(row.runs):
        for name, argv in argvs.items():
            elapsed, status = timed_run(argv, row.env, row.output)
            times[name].append(elapsed / 1e6)
            statuses[name].add(status)
    return times, statuses


def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, median, q3


def ms(value):
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def cell(values, statuses):
    q1, median, q3 = quartiles(values)
    failed = sorted(s for s in statuses if s != 0)
    mark = f" (exit {','.join(map(str, failed))})" if failed else ""
    return f"{ms(median)} | {ms(q1)}-{ms(q3)}{mark}"


def print_table(results):
    print("| Listing | Entries | Output | Runs | tarv ms | tarv quartiles | floor run "
          "| floor ms | floor quartiles | tarv/floor |")
    print("|---|--:|---|--:|--:|--:|---|--:|--:|--:|")
    for row, entries, (times, statuses) in results:
        floor_run = " ".join(["floor"] + row.floor_args)
        ratio = statistics.median(times["tarv"]) / statistics.median(times["floor"])
        print(f"| `{row.label}` | {entries} | {row.output} | {row.runs:,} "
              f"| {cell(times['tarv'], statuses['tarv'])} | `{floor_run}` "
              f"| {cell(times['floor'], statuses['floor'])} | {ratio:.2f} |")


# Owners that have names on most systems. bench/run.py's varied files also
# have an owner without one, whose lookup costs a search through the
# machine's user databases (with systemd's module, loading it and probing
# its folders): a cost of the machine, large beside a small listing's.
NAMED_OWNERS = (0, 1, 2, 65534)


def make_small(base):
    """Directories of 0, 10 and 100 varied files with mixed names."""
    paths = {}
    for count in ENTRY_COUNTS:
        path = base / f"small{count}"
        done = base / f"small{count}.done"
        if not done.exists():
            if path.exists():
                shutil.rmtree(path)
            rng = random.Random(20 + count)
            bench.make_varied_files(path, bench.unique_names(count, bench.mixed_name, rng), 30 + count)
            for index, member in enumerate(sorted(path.iterdir())):
                owner = NAMED_OWNERS[index % len(NAMED_OWNERS)]
                os.chown(member, owner, NAMED_OWNERS[(index + 1) % len(NAMED_OWNERS)],
                         follow_symlinks=False)
            done.touch()
        paths[count] = path
    return paths


def make_wide(base):
    path = base / "utf8"
    done = base / "utf8.done"
    if not done.exists():
        if path.exists():
            shutil.rmtree(path)
        bench.make_flat(path, 100_000, bench.utf8_name, 4)
        done.touch()
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--wide-runs", type=int, default=11)
    parser.add_argument("--only")
    parser.add_argument("--tarv", default=str(bench.TARV))
    parser.add_argument("--floor", default=str(bench.FLOOR))
    parser.add_argument("--data-dir", type=Path)
    parser.add_argument("--no-build", action="store_true")
    options = parser.parse_args()
    if options.runs < 2 or options.wide_runs < 2:
        parser.error("--runs and --wide-runs must be at least 2")
    if not options.no_build:
        bench.build()
    if not bench.ensure_utf8_locale():
        sys.exit(f"the locale {bench.UTF8_LOCALE} is needed")

    with bench.data_folder(options.data_dir, "tarv-startup-") as base:
        small = make_small(base)
        wide = make_wide(base)
        rows = []
        for label, tarv_args, floor_args in LISTINGS:
            for count in ENTRY_COUNTS:
                for output in ("pipe", "terminal"):
                    rows.append((Row(label, tarv_args, floor_args, small[count], user_environment(),
                                     output, options.runs), count))
        for label, tarv_args in WIDE_LISTINGS:
            rows.append((Row(label, tarv_args, [], wide, comparison_environment(), "/dev/null",
                             options.wide_runs), 100_000))
        results = []
        started = time.monotonic()
        for row, entries in rows:
            if options.only and options.only not in row.label:
                continue
            bench.log(f"{row.label}, {entries} entries, {row.output}")
            results.append((row, entries, measure(row, options.tarv, options.floor)))
        print(f"{options.tarv} against {options.floor}; {bench.machine_description()}; "
              f"data on {bench.file_system_of(base)}, warm cache; "
              f"measuring took {time.monotonic() - started:.0f} s.")
        print()
        print(f"Small directories: LANG={bench.UTF8_LOCALE}, TZ unset; 100,000 UTF-8 names: "
              f"LC_ALL={bench.UTF8_LOCALE}, TZ=UTC. Median and quartiles of alternated runs, "
              "each timed from spawn to exit:")
        print()
        print_table(results)


if __name__ == "__main__":
    main()
