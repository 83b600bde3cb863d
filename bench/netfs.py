#!/usr/bin/env python3
"""Benchmarks `tarv -l` on network file systems mounted through real clients.

As root, sets up in a private network, mount and process namespace (unshare):
the loopback interface, an OpenSSH server on 127.0.0.1 with a throw-away host
key and client key made in a temporary folder, a directory of N empty files
for each size asked for, and bench/delay_proxy.cpp between the clients and the
server, holding every chunk half the round trip each way. Then, for each mount
and each size, runs `tarv -l` and the floor program's `-l` (bench/floor.cpp)
in alternated rounds, each run on a mount made just before it, so that both
programs meet an empty client cache:

  sshfs            Debian's sshfs with its default options
  sshfs-cache-no   the same with -o cache=no
  rclone           rclone's sftp remote, `rclone mount` with its defaults

Prints a Markdown table of median wall times with their quartiles and spread
(fastest and slowest run), each program / floor from the medians, and the
median, quartiles and range of the ratios within a round; then the round trip measured through the proxy and the
machine's load. Runs have LANG=en_US.UTF-8, TZ unset and output to /dev/null.
Whatever happens, it unmounts, stops its daemons and removes its folder; the
namespaces end with it. Killed outright (SIGKILL), it still takes the
namespaces, and with them the mounts and daemons, but leaves its folder
(/tmp/tarv-netfs-*) and possibly /run/sshd.

Needs root, /dev/fuse, openssh-server, sshfs and rclone (scripts/setup.sh
--test installs them) and the proxy and floor programs:
  cmake --workflow --preset release
  cmake --build build/release --target tarv_floor tarv_delay_proxy

Options:
  --tarv PATH          the tarv to measure (default build/release/tarv)
  --floor PATH         the floor program (default build/release/bench/tarv_floor)
  --proxy PATH         the delay proxy (default build/release/bench/tarv_delay_proxy)
  --files N,N          sizes of the listed directory (default 1000,5000)
  --rounds N           alternated rounds, each one run of each program
                       (default 11, after one untimed run of each)
  --round-trip-us N    round trip the proxy adds (default 1000)
  --only NAME,NAME     only these mounts (sshfs, sshfs-cache-no, rclone)
  --also LABEL=PATH    one more program run with -l in every round beside the
                       two (repeatable): the floor again, to see the noise, or
                       another build of tarv; each is compared with the floor
  --also-env LABEL=VAR=VALUE   a variable set for the program LABEL only
                       (repeatable), such as TARV_BATCH_LOOKUPS
"""

import argparse
import contextlib
import ctypes
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
SSHD = "/usr/sbin/sshd"
SSHD_PORT = 2222
PRIVSEP = "/run/sshd"
MOUNTS = ("sshfs", "sshfs-cache-no", "rclone")
MOUNT_LABELS = {
    "sshfs": "sshfs, default options",
    "sshfs-cache-no": "sshfs -o cache=no",
    "rclone": "rclone mount, sftp remote",
}
RUN_TIMEOUT_S = 600
PINGS = 200


class Interrupted(Exception):
    pass


def interrupt(signum, _frame):
    # Once: the clean-up that follows is not cut short by a second signal
    # (a Ctrl-C reaches this script inside and outside the namespaces).
    for other in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(other, lambda *_: None)
    raise Interrupted("stopped by signal %d" % signum)


def catch_signals():
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, interrupt)


# ---------------------------------------------------------------- outside


def missing_requirements(args):
    missing = []
    if os.geteuid() != 0:
        missing.append("root")
    if not os.path.exists("/dev/fuse"):
        missing.append("/dev/fuse")
    for path in [args.tarv, args.floor, args.proxy, SSHD] + [path for _, path in args.also]:
        if not os.access(path, os.X_OK):
            missing.append(path)
    for tool in ("unshare", "ip", "ssh-keygen", "sshfs", "rclone", "fusermount3"):
        if shutil.which(tool) is None:
            missing.append(tool)
    return missing


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as listing:
            return [int(child) for child in listing.read().split()]
    except OSError:
        return []


def end_with_parent():
    """Run in the child before exec: the kernel kills it when this script dies."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run_outside(args, argv):
    """Makes the folder, runs this script inside the namespaces, removes the folder."""
    missing = missing_requirements(args)
    if missing:
        print("netfs.py: missing %s (scripts/setup.sh --test installs the packages; build with\n"
              "  cmake --workflow --preset release && cmake --build build/release --target tarv_floor tarv_delay_proxy)"
              % ", ".join(missing), file=sys.stderr)
        return 2
    catch_signals()
    work = tempfile.mkdtemp(prefix="tarv-netfs-")
    # sshd insists on its privilege separation folder, which a service
    # manager would make; made here, it goes here, even when the namespaces
    # were ended by force.
    made_privsep = not os.path.isdir(PRIVSEP)
    if made_privsep:
        os.mkdir(PRIVSEP, 0o755)
    inside = None
    try:
        # A private process namespace ends every daemon left when its first
        # process ends (--kill-child ends that one if unshare goes), and the
        # private mount namespace takes the mounts with it.
        inside = subprocess.Popen(["unshare", "--net", "--mount", "--propagation", "private", "--pid", "--fork",
                                   "--kill-child", "--mount-proc", sys.executable, os.path.abspath(__file__),
                                   "--inside", work] + argv, preexec_fn=end_with_parent)
        return inside.wait()
    except Interrupted:
        if inside is not None:
            for child in children_of(inside.pid):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(child, signal.SIGTERM)
            try:
                inside.wait(timeout=60)
            except subprocess.TimeoutExpired:
                inside.kill()
                inside.wait()
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if made_privsep:
            with contextlib.suppress(OSError):
                os.rmdir(PRIVSEP)


# ---------------------------------------------------------------- inside


def wait_for(condition, what, process=None, timeout_s=30):
    deadline = time.monotonic() + timeout_s
    while not condition():
        if process is not None and process.poll() is not None:
            raise RuntimeError("%s: the process ended with status %d" % (what, process.returncode))
        if time.monotonic() > deadline:
            raise RuntimeError("%s: not ready after %d s" % (what, timeout_s))
        time.sleep(0.005)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_daemon(stack, argv, log, env=None, **options):
    """Starts a process that the stack stops; its standard error goes to log."""
    with open(log, "ab") as errors:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stderr=errors, env=env, **options)
    stack.callback(stop, process)
    return process


def answers_ssh(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as connection:
            return connection.recv(8).startswith(b"SSH-")
    except OSError:
        return False


def write_file(path, text, mode=0o600):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode), "w") as out:
        out.write(text)


def make_key(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "tarv-netfs", "-f", path], check=True)
    with open(path + ".pub") as public:
        return public.read().strip()


def start_server(stack, work):
    """The OpenSSH server on 127.0.0.1:SSHD_PORT with keys of its own; returns
    the host key's public line."""
    host_public = make_key(os.path.join(work, "host_key"))
    client_public = make_key(os.path.join(work, "client_key"))
    write_file(os.path.join(work, "authorized_keys"), client_public + "\n")
    write_file(os.path.join(work, "sshd_config"), "\n".join([
        "ListenAddress 127.0.0.1:%d" % SSHD_PORT,
        "HostKey %s" % os.path.join(work, "host_key"),
        "AuthorizedKeysFile %s" % os.path.join(work, "authorized_keys"),
        "PermitRootLogin prohibit-password",
        "PubkeyAuthentication yes",
        "PasswordAuthentication no",
        "KbdInteractiveAuthentication no",
        "UsePAM no",
        # The keys sit in a temporary folder under the world-writable /tmp.
        "StrictModes no",
        "PidFile none",
        "LogLevel ERROR",
        "Subsystem sftp internal-sftp",
    ]) + "\n")
    sshd = start_daemon(stack, [SSHD, "-D", "-e", "-f", os.path.join(work, "sshd_config")],
                        os.path.join(work, "sshd.log"))
    wait_for(lambda: answers_ssh(SSHD_PORT), "sshd", sshd)
    return host_public


def start_proxy(stack, proxy, work, target_port, delay_us):
    """A delay proxy in front of target_port; returns the port it listens on."""
    process = start_daemon(stack, [proxy, "0", str(target_port), str(delay_us)], os.path.join(work, "proxy.log"),
                           stdout=subprocess.PIPE, text=True)
    words = process.stdout.readline().split()
    if len(words) != 2 or words[0] != "listening":
        raise RuntimeError("the delay proxy did not start (see %s)" % os.path.join(work, "proxy.log"))
    return int(words[1])


def write_client_configs(work, port, host_public):
    """ssh and rclone settings that reach the server through the proxy with the
    throw-away keys, and nothing of the machine's own configuration."""
    key_type, key = host_public.split()[:2]
    known_hosts = os.path.join(work, "known_hosts")
    write_file(known_hosts, "tarv-bench %s %s\n[127.0.0.1]:%d %s %s\n" % (key_type, key, port, key_type, key))
    client_key = os.path.join(work, "client_key")
    write_file(os.path.join(work, "ssh_config"), "\n".join([
        "Host bench",
        "  HostName 127.0.0.1",
        "  Port %d" % port,
        "  User root",
        "  IdentityFile %s" % client_key,
        "  IdentitiesOnly yes",
        "  IdentityAgent none",
        "  HostKeyAlias tarv-bench",
        "  UserKnownHostsFile %s" % known_hosts,
        "  GlobalKnownHostsFile /dev/null",
        "  StrictHostKeyChecking yes",
        "  UpdateHostKeys no",
        "  BatchMode yes",
    ]) + "\n")
    write_file(os.path.join(work, "rclone.conf"), "\n".join([
        "[bench]",
        "type = sftp",
        "host = 127.0.0.1",
        "port = %d" % port,
        "user = root",
        "key_file = %s" % client_key,
        "known_hosts_file = %s" % known_hosts,
    ]) + "\n")


def client_command(kind, work, directory, mountpoint):
    if kind == "rclone":
        return ["rclone", "--config", os.path.join(work, "rclone.conf"), "mount", "bench:" + directory, mountpoint]
    options = ["-o", "cache=no"] if kind == "sshfs-cache-no" else []
    return ["sshfs", "-f", "-F", os.path.join(work, "ssh_config")] + options + ["bench:" + directory, mountpoint]


def client_environment(work):
    env = {"PATH": os.environ.get("PATH", "/usr/sbin:/usr/bin:/sbin:/bin"), "HOME": os.path.join(work, "home"),
           "RCLONE_CACHE_DIR": os.path.join(work, "rclone-cache")}
    os.makedirs(env["HOME"], mode=0o700, exist_ok=True)
    return env


def mounted(mountpoint):
    """Whether mountpoint is in the mount table, even where its client died
    (os.path.ismount then fails to look it up)."""
    with open("/proc/self/mounts") as table:
        return any(line.split()[1] == mountpoint for line in table)


def unmount(mountpoint, client):
    for _ in range(50):
        if not mounted(mountpoint):
            break
        if subprocess.run(["fusermount3", "-u", "-q", mountpoint], stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    else:
        subprocess.run(["fusermount3", "-u", "-z", "-q", mountpoint], stderr=subprocess.DEVNULL)
    try:
        client.wait(timeout=10)
    except subprocess.TimeoutExpired:
        stop(client)


@contextlib.contextmanager
def fresh_mount(kind, work, directory):
    """Mounts directory of the server with the client kind; unmounts at the end."""
    mountpoint = os.path.join(work, "mnt")
    os.makedirs(mountpoint, exist_ok=True)
    with open(os.path.join(work, kind + ".log"), "ab") as errors:
        client = subprocess.Popen(client_command(kind, work, directory, mountpoint), stdin=subprocess.DEVNULL,
                                  stdout=errors, stderr=errors, env=client_environment(work))
    try:
        wait_for(lambda: mounted(mountpoint), "%s mount (see %s.log)" % (kind, kind), client)
        # The first request waits for the client to finish starting; made
        # here, that wait stays out of the timed run, and both programs find
        # only the root's attributes known.
        os.stat(mountpoint)
        yield mountpoint
    finally:
        unmount(mountpoint, client)


def run_environment():
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "en_US.UTF-8"}  # and no TZ
    if "HOME" in os.environ:
        env["HOME"] = os.environ["HOME"]
    return env


def timed_run(argv, env):
    """Runs argv with its output to /dev/null; returns the wall time in ms and
    the exit status. The wait is on a process descriptor, so the time has no
    polling step in it."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    started = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    descriptor = os.pidfd_open(pid)
    try:
        ready, _, _ = select.select([descriptor], [], [], RUN_TIMEOUT_S)
        if not ready:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
    finally:
        os.close(descriptor)
    elapsed = (time.perf_counter_ns() - started) / 1e6
    return elapsed, (os.waitstatus_to_exitcode(status) if ready else None)


def line_count(argv, env):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT_S)
    return result.stdout.count(b"\n"), result.returncode


class Row:
    def __init__(self, kind, files, programs):
        self.kind = kind
        self.files = files
        self.times = {name: [] for name in programs}
        self.bad_statuses = set()
        self.notes = []
        self.load = None


def round_order(names, number):
    """The programs' order in round number: with two, swapped every round;
    with more, also turned by one every other round, so that each program
    comes first, last and between as often as the others."""
    turned = names[(number // 2) % len(names):] + names[:(number // 2) % len(names)]
    return turned if number % 2 == 0 else turned[::-1]


def measure_row(row, work, directory, programs, rounds):
    """One untimed run of each program that checks its output against the
    same listing of the server's folder read directly, then rounds of one
    timed run each in a changing order (round_order); every run on a fresh
    mount. programs maps a label to the argv and environment of a run."""
    for name, (argv, env) in programs.items():
        expected = line_count(argv + [directory], env)
        with fresh_mount(row.kind, work, directory) as mountpoint:
            got = line_count(argv + [mountpoint], env)
        if got != expected:
            row.notes.append("%s wrote %d lines (status %d) where the folder read directly gives %d (status %d)"
                             % ((name,) + got + expected))
    for number in range(rounds):
        for name in round_order(list(programs), number):
            argv, env = programs[name]
            with fresh_mount(row.kind, work, directory) as mountpoint:
                elapsed, status = timed_run(argv + [mountpoint], env)
            row.times[name].append(elapsed)
            if status != 0:
                row.bad_statuses.add("%s: %s" % (name, "stopped at the time-out" if status is None else status))
    with open("/proc/loadavg") as load:
        row.load = " ".join(load.read().split()[:3])


def make_server_folder(path, count):
    os.makedirs(path)
    for i in range(count):
        open(os.path.join(path, "f%06d" % i), "w").close()


class Echo:
    """A one-connection echo server on a free loopback port, in a thread."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        connection, _ = self.listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with connection:
            while data := connection.recv(65536):
                connection.sendall(data)


def round_trips_us(port):
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        times = []
        for _ in range(PINGS):
            started = time.perf_counter_ns()
            connection.sendall(b"p")
            if connection.recv(1) != b"p":
                raise RuntimeError("the echo server did not answer")
            times.append((time.perf_counter_ns() - started) / 1e3)
    return times


def measured_round_trip(stack, proxy, work, delay_us):
    """Pings through the proxy and straight to an echo server: the proxy's
    share of a round trip is the difference of the medians."""
    direct = round_trips_us(Echo().port)
    proxied = round_trips_us(start_proxy(stack, proxy, work, Echo().port, delay_us))
    return statistics.median(direct), statistics.median(proxied), min(proxied), max(proxied)


def quartiles(values):
    """The lower quartile, the median and the upper quartile."""
    if len(values) < 2:
        return values[0], values[0], values[0]
    lower, middle, upper = statistics.quantiles(values, n=4, method="inclusive")
    return lower, middle, upper


def spread(values, show=None):
    """A median, its quartiles and its range: "median [q1-q3] (min-max)"."""
    show = show or ms
    lower, middle, upper = quartiles(values)
    return "%s [%s-%s] (%s-%s)" % (show(middle), show(lower), show(upper), show(min(values)), show(max(values)))


def ratio(value):
    return "%.2f" % value


def ms(value):
    return "%.1f" % value if value >= 10 else "%.2f" % value


def report(rows, args, round_trip, load_before):
    print("`-l` on network file systems, through a proxy adding a %d us round trip; LANG=en_US.UTF-8, "
          "TZ unset, output to /dev/null; a fresh mount before every run; %d alternated rounds "
          "(one timed run of each program a round) after one untimed run of each. Times and ratios: "
          "median [quartiles] (fastest-slowest).\n" % (args.round_trip_us, args.rounds))
    print("| mount | files | program | ms | / floor, medians | / floor within a round | load after |")
    print("|---|---:|---|---:|---:|---:|---|")
    for row in rows:
        floor = row.times["floor"]
        for name, times in row.times.items():
            if name == "floor":
                compared, within = "", ""
            else:
                compared = ratio(statistics.median(times) / statistics.median(floor))
                within = spread([t / f for t, f in zip(times, floor)], ratio)
            print("| %s | %s | %s | %s | %s | %s | %s |" % (
                MOUNT_LABELS[row.kind], format(row.files, ","), name, spread(times), compared, within, row.load))
    direct, proxied, fastest, slowest = round_trip
    print("\nRound trip of a 1-byte ping: %.0f us through the proxy (fastest %.0f, slowest %.0f, %d pings), "
          "%.0f us straight to the echo server, so the proxy adds %.0f us."
          % (proxied, fastest, slowest, PINGS, direct, proxied - direct))
    print("Load average (1, 5, 15 min) before the first row: %s, on %d cores." % (load_before, os.cpu_count()))
    print("tarv: %s; floor: %s" % (args.tarv, args.floor))
    for label, path in args.also:
        print("%s: %s%s" % (label, path, "".join(" %s=%s" % pair for pair in args.also_env.get(label, []))))
    for row in rows:
        for note in row.notes:
            print("%s, %d files: %s" % (MOUNT_LABELS[row.kind], row.files, note))
        if row.bad_statuses:
            print("%s, %d files: runs that failed: %s" % (MOUNT_LABELS[row.kind], row.files,
                                                          ", ".join(sorted(row.bad_statuses))))


def run_inside(args, work):
    catch_signals()
    with contextlib.ExitStack() as stack:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        with open("/proc/loadavg") as load:
            load_before = " ".join(load.read().split()[:3])
        host_public = start_server(stack, work)
        delay_us = args.round_trip_us // 2
        round_trip = measured_round_trip(stack, args.proxy, work, delay_us)
        port = start_proxy(stack, args.proxy, work, SSHD_PORT, delay_us)
        write_client_configs(work, port, host_public)
        programs = {"floor": ([args.floor, "-l"], run_environment()), "tarv": ([args.tarv, "-l"], run_environment())}
        for label, path in args.also:
            programs[label] = ([path, "-l"], dict(run_environment(), **dict(args.also_env.get(label, []))))
        rows = []
        for count in args.files:
            directory = os.path.join(work, "server", "files%d" % count)
            make_server_folder(directory, count)
            for kind in args.only:
                rows.append(Row(kind, count, programs))
                measure_row(rows[-1], work, directory, programs, args.rounds)
                print("measured: %s, %d files" % (kind, count), file=sys.stderr)
        report(rows, args, round_trip, load_before)
    return 0


def number_list(text):
    return [int(word) for word in text.split(",")]


def mount_list(text):
    kinds = text.split(",")
    for kind in kinds:
        if kind not in MOUNTS:
            raise argparse.ArgumentTypeError("unknown mount %r (known: %s)" % (kind, ", ".join(MOUNTS)))
    return kinds


def labelled_program(text):
    label, _, path = text.partition("=")
    if not label or not path or label in ("floor", "tarv"):
        raise argparse.ArgumentTypeError("expected LABEL=PATH with a label other than floor and tarv: %r" % text)
    return label, os.path.abspath(path)


def labelled_variable(text):
    label, _, setting = text.partition("=")
    variable, _, value = setting.partition("=")
    if not label or not variable:
        raise argparse.ArgumentTypeError("expected LABEL=VAR=VALUE: %r" % text)
    return label, (variable, value)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tarv", default=os.path.join(BUILD, "tarv"))
    parser.add_argument("--floor", default=os.path.join(BUILD, "bench", "tarv_floor"))
    parser.add_argument("--proxy", default=os.path.join(BUILD, "bench", "tarv_delay_proxy"))
    parser.add_argument("--files", type=number_list, default=[1000, 5000])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--round-trip-us", type=int, default=1000)
    parser.add_argument("--only", type=mount_list, default=list(MOUNTS))
    parser.add_argument("--also", type=labelled_program, action="append", default=[])
    parser.add_argument("--also-env", type=labelled_variable, action="append", default=[])
    parser.add_argument("--inside", help=argparse.SUPPRESS)
    argv = sys.argv[1:]
    args = parser.parse_args(argv)
    settings = {}
    for label, pair in args.also_env:
        if label not in dict(args.also):
            parser.error("--also-env names %r, which no --also gives" % label)
        settings.setdefault(label, []).append(pair)
    args.also_env = settings
    for name in ("tarv", "floor", "proxy"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.inside:
        try:
            return run_inside(args, args.inside)
        except (Interrupted, RuntimeError, subprocess.CalledProcessError) as failure:
            print("netfs.py: %s" % failure, file=sys.stderr)
            return 1
    return run_outside(args, argv)


if __name__ == "__main__":
    sys.exit(main())
