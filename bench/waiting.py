#!/usr/bin/env python3
"""Benchmarks tarv where every status lookup waits: a slow file system and a cold cache.

Runs tarv beside the floor program (bench/floor.cpp, which looks its members up
one at a time) in one run and prints a Markdown table of median wall times and
the ratio to the floor:

  - a FUSE file system (bench/slow_fs.cpp) that waits --delay-us in every
    lookup: `-l` over 5,000 files and `-lR` over 50 directories of 100 files,
    and the same answering one lookup at a time (as the clients of sshfs and
    rclone do, so that the ring cannot overlap them);
  - a cold cache (root only: the page cache is dropped before every run):
    `-l` over 100,000 files made on the file system of --data-dir, and `-lR`
    over --tree (default /usr), with tarv also run with its lookups forced
    one at a time (the fault library's ring_setup rule);
  - the crossover of the ring: lookups forced through it (TARV_BATCH_LOOKUPS=1) against lookups forced one at a time, for
    directories of 1 to 64 files on the slow file system and for 2,000 files
    at smaller delays, which is where the thresholds of entries/batch_lookup
    come from.

Notes below the table give, for the cold rows, tarv against tarv with its
lookups forced one at a time, and say so when tarv was built without liburing
(its rows then measure the direct path only).

Options:
  --build DIR     the release build tree (default build/release); its tarv,
                  bench/tarv_floor, bench/tarv_slow_fs and tests/libfault_inject.so
                  (built with the tests: cmake --workflow --preset test)
  --runs N        timed runs per command (default 3)
  --delay-us N    wait per lookup of the slow file system (default 500)
  --data-dir DIR  where the data sets are made (default: a temporary directory)
  --tree DIR      the tree of the cold -lR row (default /usr)
  --skip-fuse, --skip-cold, --skip-crossover   leave those rows out
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_files(directory, count):
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        open(os.path.join(directory, "f%06d" % i), "w").close()


def make_tree(directory, directories, files):
    for d in range(directories):
        make_files(os.path.join(directory, "d%03d" % d), files)


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def timed(command, env=None, cold=False):
    if cold:
        drop_caches()
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - start


def compare(rows, label, commands, runs, cold=False):
    """Runs the commands interleaved, runs times each; appends one row per command."""
    times = {name: [] for name, _, _ in commands}
    for name, command, env in commands:  # warm-up, also fills the kernel's own caches of the binaries
        if not cold:
            timed(command, env)
    for _ in range(runs):
        for name, command, env in commands:
            times[name].append(timed(command, env, cold))
    floor = statistics.median(times[commands[0][0]])
    medians = {}
    for name, _, _ in commands:
        medians[name] = statistics.median(times[name])
        rows.append((label, name, medians[name], medians[name] / floor, " ".join("%.3f" % t for t in times[name])))
    return medians


def against_direct(label, medians, batched, direct):
    """The note that compares tarv as built with tarv forced to look up one at a time."""
    return "%s: %s / %s = %.2f" % (label, batched, direct, medians[batched] / medians[direct])


def batches_lookups(tarv):
    """Whether the tarv binary was linked with liburing (without it every lookup is direct)."""
    with open(tarv, "rb") as binary:
        return b"io_uring_queue_init_params" in binary.read()


class SlowMount:
    def __init__(self, slow_fs, source, mountpoint, delay_us, one_at_a_time=False):
        os.makedirs(mountpoint, exist_ok=True)
        mode = ["one-at-a-time"] if one_at_a_time else []
        subprocess.run([slow_fs, source, mountpoint, str(delay_us)] + mode, check=True)
        self.mountpoint = mountpoint
        for _ in range(100):
            if os.path.ismount(mountpoint):
                break
            time.sleep(0.05)

    def __enter__(self):
        return self.mountpoint

    def __exit__(self, *_):
        subprocess.run(["fusermount3", "-u", self.mountpoint], check=False)


def finish(notes, data, made_here):
    """Prints the notes below the table and removes the data sets made in a temporary directory."""
    for note in notes:
        print("\n" + note)
    if made_here:
        shutil.rmtree(data, ignore_errors=True)


def fault_env(build, rules):
    env = dict(os.environ)
    env["LD_PRELOAD"] = os.path.join(build, "tests", "libfault_inject.so")
    env["TARV_FAULTS"] = rules
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--delay-us", type=int, default=500)
    parser.add_argument("--data-dir")
    parser.add_argument("--tree", default="/usr")
    parser.add_argument("--skip-fuse", action="store_true")
    parser.add_argument("--skip-cold", action="store_true")
    parser.add_argument("--skip-crossover", action="store_true")
    args = parser.parse_args()

    tarv = os.path.join(args.build, "tarv")
    floor = os.path.join(args.build, "bench", "tarv_floor")
    slow_fs = os.path.join(args.build, "bench", "tarv_slow_fs")
    fault_library = os.path.join(args.build, "tests", "libfault_inject.so")
    missing = [path for path in (tarv, floor, fault_library) if not os.path.exists(path)]
    if missing:
        print("waiting.py: missing %s; build with the tests first (cmake --workflow --preset test)"
              % ", ".join(missing), file=sys.stderr)
        return 2
    data = args.data_dir or tempfile.mkdtemp(prefix="tarv-waiting-")
    rows = []
    notes = []
    if not batches_lookups(tarv):
        notes.append("tarv was built without liburing: its rows measure lookups made one at a time")

    fuse_ready = os.path.exists("/dev/fuse") and os.path.exists(slow_fs) and shutil.which("fusermount3")
    if not args.skip_fuse and not fuse_ready:
        notes.append("slow file system rows skipped: needs /dev/fuse, fusermount3 and bench/tarv_slow_fs")
    elif not args.skip_fuse:
        flat, tree = os.path.join(data, "flat5k"), os.path.join(data, "tree50x100")
        make_files(flat, 5000)
        make_tree(tree, 50, 100)
        label = "slow fs (%d us per lookup)" % args.delay_us
        with SlowMount(slow_fs, flat, os.path.join(data, "mnt-flat"), args.delay_us) as mounted:
            compare(rows, label + ", -l, 5,000 files",
                    [("floor -l", [floor, "-l", mounted], None), ("tarv -l", [tarv, "-l", mounted], None)],
                    args.runs)
        with SlowMount(slow_fs, tree, os.path.join(data, "mnt-tree"), args.delay_us) as mounted:
            compare(rows, label + ", -lR, 50 x 100 files",
                    [("floor -lR", [floor, "-lR", mounted], None), ("tarv -lR", [tarv, "-lR", mounted], None)],
                    args.runs)
        label = "slow fs answering one at a time (%d us per lookup)" % args.delay_us
        with SlowMount(slow_fs, flat, os.path.join(data, "mnt-flat"), args.delay_us, True) as mounted:
            compare(rows, label + ", -l, 5,000 files",
                    [("floor -l", [floor, "-l", mounted], None), ("tarv -l", [tarv, "-l", mounted], None)],
                    args.runs)
        with SlowMount(slow_fs, tree, os.path.join(data, "mnt-tree"), args.delay_us, True) as mounted:
            compare(rows, label + ", -lR, 50 x 100 files",
                    [("floor -lR", [floor, "-lR", mounted], None), ("tarv -lR", [tarv, "-lR", mounted], None)],
                    args.runs)

    cold_ready = os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)
    if not args.skip_cold and not cold_ready:
        notes.append("cold-cache rows skipped: dropping the page cache needs root")
    elif not args.skip_cold:
        big = os.path.join(data, "flat100k")
        make_files(big, 100000)
        kind = subprocess.run(["stat", "-f", "-c", "%T", big], capture_output=True, text=True).stdout.strip()
        direct = fault_env(args.build, "ring_setup=any:ENOSYS")
        medians = compare(rows, "cold cache (%s), -l, 100,000 files" % kind,
                          [("floor -l", [floor, "-l", big], None), ("tarv -l", [tarv, "-l", big], None),
                           ("tarv -l, one at a time", [tarv, "-l", big], direct)],
                          args.runs, cold=True)
        notes.append(against_direct("cold cache, -l", medians, "tarv -l", "tarv -l, one at a time"))
        medians = compare(rows, "cold cache, -lR %s" % args.tree,
                          [("floor -lR", [floor, "-lR", args.tree], None), ("tarv -lR", [tarv, "-lR", args.tree], None),
                           ("tarv -lR, one at a time", [tarv, "-lR", args.tree], direct)],
                          args.runs, cold=True)
        notes.append(against_direct("cold cache, -lR", medians, "tarv -lR", "tarv -lR, one at a time"))
        compare(rows, "warm cache, -l, 100,000 files",
                [("floor -l", [floor, "-l", big], None), ("tarv -l", [tarv, "-l", big], None)], args.runs)

    if not args.skip_crossover and fuse_ready:
        ring = dict(os.environ, TARV_BATCH_LOOKUPS="1")
        direct = fault_env(args.build, "ring_setup=any:ENOSYS")
        for count in (1, 2, 4, 8, 16, 32, 64):
            source = os.path.join(data, "small%d" % count)
            make_files(source, count)
            with SlowMount(slow_fs, source, os.path.join(data, "mnt-small"), args.delay_us) as mounted:
                compare(rows, "crossover: %d files, %d us per lookup" % (count, args.delay_us),
                        [("one at a time", [tarv, "-l", mounted], direct),
                         ("through the ring", [tarv, "-l", mounted], ring)], args.runs)
        source = os.path.join(data, "mid2000")
        make_files(source, 2000)
        for delay in (0, 5, 10, 20, 50):
            with SlowMount(slow_fs, source, os.path.join(data, "mnt-mid"), delay) as mounted:
                compare(rows, "crossover: 2,000 files, %d us per lookup" % delay,
                        [("one at a time", [tarv, "-l", mounted], direct),
                         ("through the ring", [tarv, "-l", mounted], ring),
                         ("tarv as built", [tarv, "-l", mounted], None)], args.runs)

    print("| data set | command | median s | ratio | runs (s) |")
    print("|---|---|---:|---:|---|")
    for label, name, median, ratio, runs in rows:
        print("| %s | %s | %.3f | %.2f | %s |" % (label, name, median, ratio, runs))
    finish(notes, data, not args.data_dir)


if __name__ == "__main__":
    sys.exit(main())
