// Hostile inputs: names of every byte in every quoting style, paths longer
// than the system allows, huge directories, loops, huge option values and
// environment strings, output that goes away, and permissions that bite.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// --- A run with a time limit ----------------------------------------------

struct bounded_run {
  std::vector<std::string> env = {};
  // The reader of standard output goes away after the first line, as
  // `head -1` does.
  bool reader_leaves_after_first_line = false;
  // Nothing reads standard output (its reading end is closed before tarv
  // starts) and tarv inherits SIGPIPE ignored, as from a shell that
  // ignores it.
  bool reader_gone_and_sigpipe_ignored = false;
};

// Runs tarv in cwd with the harness's base environment plus env. The child
// carries an alarm across exec, so a run that hangs ends by SIGALRM
// (status 128 + 14) instead of stalling the test.
run_result run_within(const std::vector<std::string>& args, const std::string& cwd,
                      const bounded_run& how = {}) {
  constexpr unsigned limit_seconds = 60;
  std::vector<std::string> texts = {"tarv"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<std::string> env = {"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin"};
  env.insert(env.end(), how.env.begin(), how.env.end());
  std::vector<char*> argv, envp;
  for (std::string& text : texts) argv.push_back(text.data());
  for (std::string& text : env) envp.push_back(text.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  if (how.reader_gone_and_sigpipe_ignored) {
    close(out[0]);
    out[0] = -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    signal(SIGPIPE, how.reader_gone_and_sigpipe_ignored ? SIG_IGN : SIG_DFL);
    alarm(limit_seconds);
    if (chdir(cwd.c_str()) == 0) execve(TARV_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  run_result result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& text = i == 0 ? result.out : result.err;
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
      bool reader_leaves = i == 0 && how.reader_leaves_after_first_line &&
                           text.find('\n') != std::string::npos;
      if (n <= 0 || reader_leaves) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

void check_runs_within(const fixture_tree& tree, const std::vector<expected_run>& rows) {
  for (const expected_run& row : rows) {
    std::string line;
    for (const std::string& arg : row.args) line += " " + arg.substr(0, 40);
    SCOPED_TRACE("tarv" + line);
    run_result result = run_within(row.args, tree.root(), {row.env});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
  }
}

// --- Quoting, modelled for names without printable multibyte characters ---

bool printable_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

std::string octal(unsigned char c) {
  return {'\\', static_cast<char>('0' + c / 64), static_cast<char>('0' + c / 8 % 8),
          static_cast<char>('0' + c % 8)};
}

std::string shell_always(const std::string& name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The backslash styles, with their marks as this program's catalogue-less
// locales give them, and the space escaped in the escape style. Every byte
// outside printable ASCII is escaped, which holds in C and, for names with
// no valid printable multibyte character, in C.UTF-8 too.
std::string backslash_style(const std::string& word, const std::string& name) {
  std::string open = word == "locale" ? "`" : word == "escape" ? "" : "\"";
  std::string close = word == "locale" ? "'" : open;
  std::string out = open;
  auto plain = [&](char c) {
    if (word == "escape" && c == ' ') out += '\\';
    out += c;
  };
  for (size_t i = 0; i < name.size(); i++) {
    if (!close.empty() && name.compare(i, close.size(), close) == 0) out += '\\';
    auto c = static_cast<unsigned char>(name[i]);
    const char* letters = strchr("\a\b\f\v\t\n\r", c);
    if (c != 0 && letters) {
      out += '\\';
      out += "abfvtnr"[letters - "\a\b\f\v\t\n\r"];
    } else if (c == '\\') {
      out += "\\\\";
    } else if (word == "c" && c == '?' && i + 2 < name.size() && name[i + 1] == '?' &&
               strchr("!'()-/<=>", name[i + 2])) {
      out += "?\\?";
      plain(name[i + 2]);
      i += 2;
    } else if (printable_ascii(c)) {
      plain(static_cast<char>(c));
    } else {
      out += octal(c);
    }
  }
  return out + close;
}

std::string quoted(const std::string& word, const std::string& name) {
  if (word == "literal") return name;
  // Every name here holds a space, so the shell style always quotes.
  if (word == "shell" || word == "shell-always") return shell_always(name);
  return backslash_style(word, name);
}

std::string hidden(std::string text) {
  for (char& c : text)
    if (!printable_ascii(static_cast<unsigned char>(c))) c = '?';
  return text;
}

const std::vector<std::string> style_words = {"literal", "shell",  "shell-always", "c",
                                              "escape",  "locale", "clocale"};

// Byte values 1 to 255 without the slash, in ascending order: no two
// neighbours form a valid multibyte character.
std::string every_byte() {
  std::string bytes;
  for (int c = 1; c < 256; c++)
    if (c != '/') bytes += static_cast<char>(c);
  return bytes;
}

// Three names of 255 bytes, each holding every byte value: one starting
// with '~' and ending with an apostrophe, one descending with the trigraph
// "??>", one starting with '#' and holding two double quotes in a row.
std::vector<std::string> every_byte_names() {
  std::string bytes = every_byte();
  std::string tilde = bytes.substr(bytes.find('~')) + bytes.substr(0, bytes.find('~')) + "'";
  std::string down(bytes.rbegin(), bytes.rend());
  down.insert(down.find('?'), "?");
  std::string hash = bytes.substr(bytes.find('#')) + bytes.substr(0, bytes.find('#'));
  hash.insert(hash.find('"'), "\"");
  return {tilde, down, hash};
}

TEST(Hostile, NamesOfEveryByteInEveryQuotingStyle) {
  fixture_tree tree;
  tree.dir("d");
  std::vector<std::string> names = every_byte_names();
  for (const std::string& name : names) {
    ASSERT_EQ(name.size(), 255u);
    tree.file("d/" + name);
  }
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
    run_options in_locale;
    in_locale.env = {locale};
    for (const std::string& word : style_words) {
      for (bool hide : {false, true}) {
        std::vector<std::string> args = {"--quoting-style=" + word, "d"};
        if (hide) args.push_back("-q");
        SCOPED_TRACE(std::string(locale) + " " + args[0] + (hide ? " -q" : ""));
        std::vector<std::string> lines;
        for (const std::string& name : names)
          lines.push_back((hide ? hidden(quoted(word, name)) : quoted(word, name)) + "\n");
        run_result result = tree.run(args, in_locale);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // Every name exactly once, in whatever order the locale collates.
        std::sort(lines.begin(), lines.end());
        bool found = false;
        do {
          std::string listing;
          for (const std::string& line : lines) listing += line;
          found = found || listing == result.out;
        } while (std::next_permutation(lines.begin(), lines.end()));
        EXPECT_TRUE(found) << result.out;
        if (word != "literal" && word != "shell" && word != "shell-always") {
          EXPECT_TRUE(std::all_of(result.out.begin(), result.out.end(), [](char c) {
            return c == '\n' || printable_ascii(static_cast<unsigned char>(c));
          }));
        }
      }
    }
  }
}

// --- Long paths ------------------------------------------------------------

TEST(Hostile, PathLongerThanPathMaxInsideARecursiveTree) {
  fixture_tree tree;
  tree.dir("deep");
  tree.dir("deep/zz");
  tree.file("deep/zz/last");
  const std::string level(250, 'p');
  // "deep" and 16 levels stay below PATH_MAX; the 17th and 18th pass it.
  const int depth = 18;
  tree.dir_chain("deep", level, depth, {"f"});
  std::string path = "deep";
  std::string out = "deep:\n" + level + "\nzz\n\n";
  for (int i = 0; i < depth; i++) {
    path += "/" + level;
    out += path + ":\nf\n" + (i + 1 < depth ? level + "\n" : "") + "\n";
  }
  ASSERT_GE(path.size(), 4096u + 250u);
  out += "deep/zz:\nlast\n";
  check_runs_within(tree, {{{"-R", "deep"}, out, "", 0}});
}

// The -R listing below top of a chain of depth directories "aaa", each
// holding the next one and an empty "zzz": down the chain first, then each
// "zzz" from the bottom up.
std::string chain_listing(const std::string& top, int depth) {
  std::string out;
  std::string path = top;
  for (int i = 1; i <= depth; i++) {
    path += "/aaa";
    out += "\n" + path + ":\n" + (i < depth ? "aaa\n" : "") + "zzz\n";
  }
  for (int i = depth; i >= 1; i--) {
    out += "\n" + path + "/zzz:\n";
    path.resize(path.size() - 4);
  }
  return out;
}

// Every directory opens relative to its parent, so the depth of a tree is
// bounded neither by the longest path the system takes nor by the
// descriptors a process may hold: each "zzz" of the way back up is opened
// after the descent has left its parent far behind.
TEST(Hostile, TreeDeeperThanPathMaxUnderFewDescriptors) {
  fixture_tree tree;
  tree.dir("deep");
  const int depth = 3000;
  tree.dir_chain("deep", "aaa", depth, {"zzz/"});
  const std::string out = "deep:\naaa\n" + chain_listing("deep", depth);
  // 8: the standard three, the ring's, a parent, its subdirectory, two to
  // climb back with.
  for (unsigned limit : {0u, 64u, 8u}) {
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    run_options options;
    options.descriptor_limit = limit;
    run_result result = tree.run({"-R", "deep"}, options);
    EXPECT_TRUE(result.out == out) << result.out.size() << " bytes, expected " << out.size();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

// Under -L a directory reached through a link does not lead back through
// "..", so the parent of the next directory is reached again from the
// operand, name by name.
TEST(Hostile, DeepTreeThroughALinkUnderDereference) {
  fixture_tree tree;
  tree.dir("top");
  tree.dir("top/a");
  tree.dir("top/a/b");
  tree.dir("top/a/b/m");
  tree.dir("top/a/n");
  tree.dir("real");
  tree.symlink("../../../real", "top/a/b/l");
  const int depth = 40;
  tree.dir_chain("real", "aaa", depth, {"zzz/"});
  const std::string out = "top:\na\n\ntop/a:\nb\nn\n\ntop/a/b:\nl\nm\n\ntop/a/b/l:\naaa\n" +
                          chain_listing("top/a/b/l", depth) + "\ntop/a/b/m:\n\ntop/a/n:\n";
  for (unsigned limit : {0u, 32u}) {
    run_options options;
    options.descriptor_limit = limit;
    check_runs(tree, {{{"-R", "-L", "top"}, out, "", 0}}, options);
  }
}

TEST(Hostile, QuotedTextsLongerThanTheFixedBuffer) {
  fixture_tree tree;
  // Headers grow past 8192 quoted bytes from the eleventh level down, while
  // the paths stay below PATH_MAX; names and link contents quote to over
  // 1000 and 16000 bytes.
  const std::string level(190, '\x01');
  const std::string file(255, '\x02');
  tree.dir_chain("", "x", 1, {"f"});
  tree.dir_chain("x", level, 19, {"f"});
  std::string path = "x";
  for (int i = 0; i < 19; i++) path += "/" + level;
  tree.file(path + "/" + file);
  // Control bytes sort before "f".
  std::string out = "\"x\":\n" + quoted("c", level) + "\n\"f\"\n";
  path = "x";
  for (int i = 0; i < 19; i++) {
    path += "/" + level;
    out += "\n" + quoted("c", path) + ":\n" + quoted("c", i < 18 ? level : file) + "\n\"f\"\n";
  }
  ASSERT_GT(quoted("c", path).size(), 8192u);
  // The longest link contents, quoted into four times as many bytes.
  const std::string target(4095, '\x01');
  tree.symlink(target, "link");
  check_runs_within(tree, {
      {{"-R", "--quoting-style=c", "x"}, out, "", 0},
      {{"-ln", "--quoting-style=c", "link"},
       "lrwxrwxrwx    1 " + numeric_owner_and_group() + "    4095 Mar  4  2020 \"link\" -> " +
           quoted("c", target) + "\n",
       "", 0},
  });
}

// --- Large directories and loops -------------------------------------------

// Writes text to a file of /proc/self.
bool write_proc_file(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// Makes a user namespace, with a mount namespace it owns, in which this
// process keeps its user and group ids and gains the right to mount.
bool enter_user_namespace() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         write_proc_file("/proc/self/setgroups", "deny") &&
         write_proc_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_proc_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Mounts a tmpfs of this process's own over path, so that a large tree
// made there stays out of the disk and vanishes with the mount: root in a
// mount namespace of its own, anyone else in a user namespace where the
// system lets them make one. Returns whether it did.
bool mount_private_tmpfs(const std::string& path) {
  bool own_namespace = running_as_root() ? unshare(CLONE_NEWNS) == 0 : enter_user_namespace();
  return own_namespace && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tarv-test", path.c_str(), "tmpfs", 0, "nr_inodes=0") == 0;
}

TEST(Hostile, MillionEntryDirectoryIsListedCompletely) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "a million entries are for the release build";
#endif
  fixture_tree tree;
  struct unmount_at_end {
    const std::string& path;
    bool mounted;
    ~unmount_at_end() {
      if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
  };
  unmount_at_end unmount = {tree.root(), mount_private_tmpfs(tree.root())};
  tree.set_mode(".", 0755);
  tree.file("target");
  tree.dir("many");
  int dir_fd = open(tree.path("many").c_str(), O_RDONLY | O_DIRECTORY);
  int root_fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  constexpr int count = 1000000;
  std::string expected;
  expected.reserve(count * 8);
  char name[16];
  for (int i = 0; i < count; i++) {
    snprintf(name, sizeof name, "%07d", i);
    // Hard links cost no inode; a file system that limits links gets files.
    if (linkat(root_fd, "target", dir_fd, name, 0) != 0) {
      ASSERT_EQ(mknodat(dir_fd, name, S_IFREG | 0644, 0), 0) << name << ": " << strerror(errno);
    }
    expected += name;
    expected += '\n';
  }
  close(dir_fd);
  close(root_fd);
  run_result result = run_within({"many"}, tree.root());
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), count);
  EXPECT_TRUE(result.out == expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Hostile, LinksBackToAncestorsEndTheDescent) {
  fixture_tree tree;
  tree.dir("top");
  tree.dir("top/a");
  tree.dir("top/a/b");
  tree.symlink(".", "top/self");
  tree.symlink(tree.path("top"), "top/a/b/root");
  tree.symlink("../..", "top/a/b/up");
  check_runs_within(tree, {
      {{"-R", "-L", "top"}, "top:\na\nself\n\ntop/a:\nb\n\ntop/a/b:\nroot\nup\n\n",
       "tarv: top/a/b/root: not listing already-listed directory\n"
       "tarv: top/a/b/up: not listing already-listed directory\n"
       "tarv: top/self: not listing already-listed directory\n",
       1},
  });
}

// --- Huge numbers and environment strings ----------------------------------

TEST(Hostile, LargestWidthsAndBlockSize) {
  fixture_tree tree;
  tree.file("abcdef");
  tree.file("g");
  tree.file_with("data", std::string(1 << 20, 'x'));
  const std::string max = "2147483647";
  check_runs_within(tree, {
      {{"-w", max, "-C"}, "abcdef\tdata  g\n", "", 0},
      {{"-w", max, "-x"}, "abcdef\tdata  g\n", "", 0},
      {{"-w", max, "-m"}, "abcdef, data, g\n", "", 0},
      {{"-w", max, "-T", max, "-C"}, "abcdef  data  g\n", "", 0},
      {{"-w", "12", "-T", max, "-C"}, "abcdef  g\ndata\n", "", 0},
      {{"-s", "--block-size=" + max}, "total 1\n   0 abcdef\n   1 data\n   0 g\n", "", 0},
      {{"-s", "-l", "-n", "--block-size=" + max, "data"},
       "   1 -rw-r--r--    1 " + numeric_owner_and_group() + " 1048576 Mar  4  2020 data\n", "", 0},
  });
}

TEST(Hostile, ColorValuesAsLongAsExecAllows) {
  fixture_tree tree;
  tree.file("a.hit");
  tree.file("b");
  // The kernel passes one environment string of up to 131072 bytes,
  // terminator included.
  const size_t longest = 131072 - strlen("TARV_COLORS=") - 1;
  std::string rules = "*.hit=01;35";
  const std::string last_rule = ":*.zz=";
  for (int i = 0;; i++) {
    std::string rule = ":*.m" + std::to_string(i) + "=0";
    if (rules.size() + rule.size() + last_rule.size() + 1 > longest) break;
    rules += rule;
  }
  rules += last_rule + std::string(longest - rules.size() - last_rule.size(), '0');
  std::string sequence = "1";
  while (sequence.size() + 2 < longest - strlen("fi=")) sequence += ";1";
  const std::string start = "\x1b[0m", end = "\x1b[m";
  check_runs_within(tree, {
      {{"--color=always"}, start + "\x1b[01;35ma.hit\x1b[0m\n\x1b[0mb\x1b[0m\n" + end, "", 0,
       {"TARV_COLORS=" + rules}},
      {{"--color=always"},
       start + "\x1b[" + sequence + "ma.hit\x1b[0m\n\x1b[" + sequence + "mb\x1b[0m\n" + end, "",
       0, {"TARV_COLORS=fi=" + sequence}},
      {{"--color=always"}, start + "a.hit\nb\n",
       "tarv: unparsable value for TARV_COLORS environment variable\n", 0,
       {"TARV_COLORS=" + std::string(longest, 'x')}},
  });
}

// --- Output that goes away ---------------------------------------------------

// The listing is some 2 MB, far more than tarv's 64 KiB buffer and a
// pipe hold together: tarv is still writing when the reader has gone.
TEST(Hostile, ReaderLeavingAfterTheFirstLineEndsTheRunQuietly) {
  fixture_tree tree;
  tree.dir("top");
  const std::string name(40, 'n');
  for (int d = 0; d < 40; d++) {
    std::string folder = "top/d" + std::to_string(d);
    tree.dir(folder);
    for (int f = 0; f < 500; f++) tree.file(folder + "/" + name + std::to_string(f));
  }
  bounded_run head = {.reader_leaves_after_first_line = true};
  run_result result = run_within({"-lR", "top"}, tree.root(), head);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "top:\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 128 + SIGPIPE);
}

// With SIGPIPE ignored, output that nobody reads is a write error, found
// when the first bytes are written, the help text's as a listing's.
TEST(Hostile, OutputNobodyReadsIsAWriteErrorWhenSigpipeIsIgnored) {
  fixture_tree tree;
  tree.file("a");
  bounded_run gone = {.reader_gone_and_sigpipe_ignored = true};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"a"}, {"-lR"}, {"--help"}}) {
    run_result result = run_within(args, tree.root(), gone);
    EXPECT_EQ(result.err, "tarv: write error: Broken pipe\n") << args[0];
    EXPECT_EQ(result.status, 1) << args[0];
  }
}

// --- Permissions -------------------------------------------------------------

// Root may read and search anything: it runs the listings as nobody. An
// ordinary user meets the modes it set itself.
TEST(Hostile, UnreadableAndUnsearchableDirectories) {
  run_options unprivileged;
  if (running_as_root()) {
    if (std::string why = cannot_run_as(nobody_uid); !why.empty()) GTEST_SKIP() << why;
    unprivileged.run_as_uid = nobody_uid;
  }
  fixture_tree tree;
  tree.set_mode(".", 0755);
  tree.dir("top");
  tree.file("top/a");
  tree.dir("top/locked");
  tree.file("top/locked/hidden");
  tree.set_mode("top/locked", 0);
  tree.dir("top/z");
  tree.file("top/z/zz");
  tree.dir("closed");
  tree.file("closed/member");
  tree.set_mode("closed", 0644);
  tree.dir("wrap");
  tree.dir("wrap/closed");
  tree.file("wrap/closed/member");
  tree.set_mode("wrap/closed", 0644);
  tree.dir("open");
  tree.file("open/f");
  const std::string line = "-rw-r--r--    1 " + numeric_owner_and_group() + "       0 Mar  4  2020 ";
  struct row {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  for (const row& r : std::vector<row>{
           {{"-R", "top"}, "top:\na\nlocked\nz\n\ntop/z:\nzz\n",
            "tarv: top/locked: Permission denied\n", 1},
           {{"-ln", "closed", "open"}, "closed:\ntotal 0\n\nopen:\ntotal 0\n" + line + "f\n",
            "tarv: closed/member: Permission denied\n", 1},
           // Names alone need no lookup.
           {{"closed"}, "member\n", "", 0},
           // Recursion looks every member of a directory it cannot search
           // up, and reports each, though a regular file needs no lookup.
           {{"-R", "closed"}, "closed:\n", "tarv: closed/member: Permission denied\n", 1},
           {{"-R", "closed", "open"}, "closed:\n\nopen:\nf\n",
            "tarv: closed/member: Permission denied\n", 1},
           {{"-R", "wrap"}, "wrap:\nclosed\n\nwrap/closed:\n",
            "tarv: wrap/closed/member: Permission denied\n", 1},
       }) {
    run_result result = tree.run(r.args, unprivileged);
    EXPECT_EQ(result.out, r.out) << r.args[0];
    EXPECT_EQ(result.err, r.err) << r.args[0];
    EXPECT_EQ(result.status, r.status) << r.args[0];
  }
}

}  // namespace
}  // namespace e2e
