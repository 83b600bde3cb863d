#!/usr/bin/env python3
"""Benchmarks tarv's recursion against the recursive floor, and prints a Markdown table.

The floor (bench/floor.cpp with -R) reads each directory once, looks a member
up only when its directory entry does not give its type, recurses and prints
the names; with -lR it also looks every member up. Rows:

  - wide trees, warm cache: `tarv -R` and `tarv -lR` over 20,000 and 100,000
    directories of one file each;
  - a FUSE file system (bench/slow_fs.cpp) that waits --delay-us in every
    lookup: `tarv -R` and `tarv -lR` over 50 directories of 100 files and
    over 1,000 directories of one file.

Every command of a row runs once per round, in turn, for --rounds rounds
(after one warm-up round); the table gives the median wall time, the spread
(the lowest and highest time) and the ratio of the medians to the floor's.
Runs are made in en_US.UTF-8 with TZ unset, output to /dev/null.

Options:
  --build DIR     the build tree with tarv, bench/tarv_floor and
                  bench/tarv_slow_fs (default build/release)
  --before PATH   another tarv binary (say, an earlier commit's) run in the
                  same rounds, as "tarv before"
  --rounds N      timed rounds (default 11)
  --delay-us N    wait per lookup of the slow file system (default 500)
  --data-dir DIR  where the trees are made (default: a temporary directory)
  --skip-wide, --skip-fuse   leave those rows out
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from waiting import SlowMount, finish  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_environment():
    env = dict(os.environ)
    env.pop("TZ", None)
    for name in [name for name in env if name.startswith("LC_")]:
        del env[name]
    env["LANG"] = "en_US.UTF-8"
    env["LC_ALL"] = "en_US.UTF-8"
    return env


def make_wide(directory, count):
    """count directories of one empty file each, unless made before."""
    done = os.path.join(directory, ".made")
    if os.path.exists(done):
        return
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        member = os.path.join(directory, "d%06d" % i)
        os.makedirs(member, exist_ok=True)
        open(os.path.join(member, "f"), "w").close()
    open(done, "w").close()


def make_tree(directory, directories, files):
    for d in range(directories):
        member = os.path.join(directory, "d%04d" % d)
        os.makedirs(member, exist_ok=True)
        for i in range(files):
            open(os.path.join(member, "f%04d" % i), "w").close()


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - start


def compare(rows, label, commands, rounds, env):
    """Runs the commands in turn, rounds times, after a warm-up round; the first is the floor."""
    for _, command in commands:
        timed(command, env)
    times = {name: [] for name, _ in commands}
    for _ in range(rounds):
        for name, command in commands:
            times[name].append(timed(command, env))
    floor = statistics.median(times[commands[0][0]])
    for name, _ in commands:
        median = statistics.median(times[name])
        rows.append((label, name, median, min(times[name]), max(times[name]), median / floor))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--before")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--delay-us", type=int, default=500)
    parser.add_argument("--data-dir")
    parser.add_argument("--skip-wide", action="store_true")
    parser.add_argument("--skip-fuse", action="store_true")
    args = parser.parse_args()

    tarv = os.path.join(args.build, "tarv")
    floor = os.path.join(args.build, "bench", "tarv_floor")
    slow_fs = os.path.join(args.build, "bench", "tarv_slow_fs")
    missing = [path for path in (tarv, floor) if not os.path.exists(path)]
    if missing:
        print("recursion.py: missing %s; build with the tests first (cmake --workflow --preset test)"
              % ", ".join(missing), file=sys.stderr)
        return 2
    data = args.data_dir or tempfile.mkdtemp(prefix="tarv-recursion-")
    env = run_environment()
    rows = []
    notes = []

    def commands(options, target):
        found = [("floor " + " ".join(options), [floor] + options + [target]),
                 ("tarv " + " ".join(options), [tarv] + options + [target])]
        if args.before:
            found.append(("tarv before " + " ".join(options), [args.before] + options + [target]))
        return found

    if not args.skip_wide:
        for count in (20000, 100000):
            tree = os.path.join(data, "wide%d" % count)
            make_wide(tree, count)
            for options in (["-R"], ["-l", "-R"]):
                compare(rows, "warm, %s directories of one file" % format(count, ","),
                        commands(options, tree), args.rounds, env)

    fuse_ready = os.path.exists("/dev/fuse") and os.path.exists(slow_fs) and shutil.which("fusermount3")
    if not args.skip_fuse and not fuse_ready:
        notes.append("slow file system rows skipped: needs /dev/fuse, fusermount3 and bench/tarv_slow_fs")
    elif not args.skip_fuse:
        for label, directories, files in (("50 x 100 files", 50, 100), ("1,000 x 1 file", 1000, 1)):
            source = os.path.join(data, "slow%dx%d" % (directories, files))
            make_tree(source, directories, files)
            with SlowMount(slow_fs, source, os.path.join(data, "mnt"), args.delay_us) as mounted:
                for options in (["-R"], ["-l", "-R"]):
                    compare(rows, "slow fs (%d us per lookup), %s" % (args.delay_us, label),
                            commands(options, mounted), args.rounds, env)

    print("| data set | command | median s | fastest s | slowest s | ratio to floor |")
    print("|---|---|---:|---:|---:|---:|")
    for label, name, median, fastest, slowest, ratio in rows:
        print("| %s | %s | %.4f | %.4f | %.4f | %.2f |" % (label, name, median, fastest, slowest, ratio))
    finish(notes, data, not args.data_dir)


if __name__ == "__main__":
    sys.exit(main())
