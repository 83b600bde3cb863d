/*
 * Builds throwaway file trees and runs a command against them in a forked child, handing back its
 * output, its error text and its status. A run assembles its environment and arguments before the
 * fork, lets the child rearrange its descriptors, user and limits, then drains the pipes before
 * reaping it. A child that cannot get as far as exec says so over a separate report pipe, which
 * exec closes silently. Runs as another user go through a copy of the build made once per process
 * and deleted at exit. Tree creators abort on failure, since a half-made fixture would make any
 * later result meaningless.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace e2e {

// The header's extern declarations give these constants external linkage; without them a const at
// namespace scope would be private to this file.
const char* const tarv_binary = TARV_BINARY;
const char* const mavo_binary = MAVO_BINARY;
const char* const zelt_binary = ZELT_BINARY;
namespace {

// Applies changes in order, so a later entry for a name replaces an earlier one and the result
// holds each changed name at most once. "TZ=EST" drops "TZ=UTC" and is appended; plain "TZ" drops
// it and appends nothing.
std::vector<std::string> base_environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env = {"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin"};
  for (const std::string& change : changes) {
    std::string name = change.substr(0, change.find('='));
    // The '=' is part of the comparison, so changing "TZ" leaves a name that merely begins with
    // it, such as "TZDIR=", alone.
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

// The suite runs a third time with TARV_E2E_FAULTS set: the fault library
// is then preloaded into every run and its rules (the ring made unusable)
// come before any a test gives, so each expectation holds on both lookup
// paths.
void add_suite_faults(std::vector<std::string>* env) {
  const char* suite_rules = getenv("TARV_E2E_FAULTS");
  if (!suite_rules || !*suite_rules) return;
  std::string rules = suite_rules;
  bool preloaded = false;
  for (std::string& entry : *env) {
    if (entry.starts_with("TARV_FAULTS=")) {
      rules += "," + entry.substr(strlen("TARV_FAULTS="));
      // With suite rules "a" and a test's "TARV_FAULTS=b" the entry becomes "TARV_FAULTS=a,b".
      // Emptying rules afterwards marks them as placed, so the check after the loop does not add a
      // second entry.
      entry = "TARV_FAULTS=" + rules;
      rules.clear();
    }
    preloaded = preloaded || entry.starts_with("LD_PRELOAD=");
  }
  if (!rules.empty()) env->push_back("TARV_FAULTS=" + rules);
  // A test that sets LD_PRELOAD itself keeps its own value.
  if (!preloaded) env->push_back(std::string("LD_PRELOAD=") + FAULT_LIBRARY);
}

// The ring's run of the suite sets TARV_E2E_BATCH_LOOKUPS: every run then
// sends its lookups through the ring, unless the test chooses itself.
void add_suite_lookups(std::vector<std::string>* env) {
  const char* forced = getenv("TARV_E2E_BATCH_LOOKUPS");
  if (!forced || !*forced) return;
  for (const std::string& entry : *env)
    if (entry.starts_with("TARV_BATCH_LOOKUPS=")) return;
  env->push_back(std::string("TARV_BATCH_LOOKUPS=") + forced);
}

// The result borrows the strings' buffers: texts must outlive it and stay unmodified until exec.
// The closing null is what execve takes as the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads both pipes to their end at once, so neither can fill up and stall
// the child.
void drain(int out_fd, int err_fd, const std::string& input, int in_fd, run_result* result) {
  std::vector<pollfd> fds = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
  size_t written = 0;
  if (input.empty()) {
    // Closing the writing end at once gives a child that reads standard input an immediate end of
    // file.
    close(in_fd);
    fds[2].fd = -1;
  }
  // Counts the output pipes still open: two normally, one when out_fd is -1. poll skips entries
  // whose descriptor is negative, so setting fd to -1 retires a stream.
  int open_count = (out_fd >= 0) + 1;
  if (out_fd < 0) fds[0].fd = -1;
  char buffer[65536];
  while (open_count > 0 || fds[2].fd >= 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      // A hangup can arrive while bytes are still in the pipe, so it leads to a read like any
      // other event; the stream is finished when read returns 0 or fails.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      } else {
        (i == 0 ? result->out : result->err).append(buffer, static_cast<size_t>(n));
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Either the whole input is delivered or the child has stopped taking it; in both cases
      // closing ends this stream, and the loop goes on for the outputs.
      if (n <= 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
}

// Ends the whole test program, not just the current test. It prints errno, so ok should come
// straight from the system call that may have failed.
void check(bool ok, const std::string& what) {
  if (!ok) {
    fprintf(stderr, "fixture: %s: %s\n", what.c_str(), strerror(errno));
    abort();
  }
}

// A mount namespace of the child's own, with a tmpfs too small for the
// listing mounted over /mnt, and standard output a file on it.
bool redirect_to_small_tmpfs(size_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  // A new namespace can start with shared propagation; making the mounts private first keeps the
  // tmpfs below from appearing in the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string size_option = "size=" + std::to_string(bytes);
  if (mount("tarv-test", "/mnt", "tmpfs", 0, size_option.c_str()) != 0) return false;
  int fd = open("/mnt/out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return fd >= 0 && dup2(fd, 1) == 1;
}

// Tells the parent through report_fd why the child could not start tarv,
// and ends it.
[[noreturn]] void fail_setup(int report_fd, const std::string& what) {
  std::string text = what + ": " + strerror(errno);
  ssize_t ignored = write(report_fd, text.data(), text.size());
  (void)ignored;
  // _exit skips static destructors and stdio flushing. The child has a copy of the parent's state,
  // and running the destructor of public_copy here would delete the folder the parent still uses.
  _exit(125);
}

// Runs in the forked child and never returns. The order of steps matters: mounting and opening the
// output file happen with the original user's rights and working directory, so a relative
// stdout_path is resolved before chdir. The pipe ends are close-on-exec, but the copies dup2 makes
// on 0, 1 and 2 are not, so the program inherits just those.
[[noreturn]] void exec_child(const run_options& options, const std::string& binary, int in_fd,
                             int out_fd, int err_fd, int report_fd, char** argv, char** envp) {
  dup2(in_fd, 0);
  if (options.stdout_tmpfs_bytes) {
    if (!redirect_to_small_tmpfs(options.stdout_tmpfs_bytes))
      fail_setup(report_fd, "standard output on a small tmpfs");
  } else if (options.stdout_closed) {
    close(1);
  } else if (!options.stdout_path.empty()) {
    int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) fail_setup(report_fd, "open " + options.stdout_path);
  } else {
    dup2(out_fd, 1);
  }
  // Must follow the set-up of standard output, because it copies whatever descriptor 1 refers to
  // by now.
  dup2(options.stderr_with_stdout ? 1 : err_fd, 2);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
    fail_setup(report_fd, "chdir " + options.cwd);
  if (options.run_as_uid >= 0) {
    auto id = static_cast<uid_t>(options.run_as_uid);
    // Groups go first: once setuid has given up root, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
      fail_setup(report_fd, "becoming user " + std::to_string(id));
  }
  if (options.memory_limit_bytes) {
    rlimit limit = {options.memory_limit_bytes, options.memory_limit_bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) fail_setup(report_fd, "setrlimit");
  }
  if (options.descriptor_limit) {
    // Descriptors the test program left open (ctest's among them) are not
    // the child's to count.
    auto report = static_cast<unsigned>(report_fd);
    // The report pipe stays open so that a failing setrlimit or exec can still be told; exec
    // itself closes it. When it is descriptor 3 there is nothing below it to close, and the range
    // 3 to 2 would be invalid.
    if (report > 3) close_range(3, report - 1, 0);
    close_range(report + 1, ~0U, 0);
    auto count = static_cast<rlim_t>(options.descriptor_limit);
    rlimit limit = {count, count};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) fail_setup(report_fd, "setrlimit");
  }
  // Returns only on failure, so reaching the next line means the program did not start.
  execve(binary.c_str(), argv, envp);
  fail_setup(report_fd, "exec " + binary);
}

// Opens the directory name below dir_fd, first giving back the owner's
// rights that a test took away; -1 when it is not a directory.
int open_for_removal(int dir_fd, const char* name) {
  // Looks at the name itself, not at what a link points to, so a link to a directory yields -1 and
  // removal does not wander out of the tree.
  struct stat status;
  if (fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
    return -1;
  // Listing, entering and unlinking need read, search and write rights: mode 0644 becomes 0744,
  // and mode 0 becomes 0700.
  fchmodat(dir_fd, name, (status.st_mode & 07777) | 0700, 0);
  return openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes every member of the open directory that is not a directory and
// returns the name of the first one that is ("" when none is left).
std::string remove_files_in(int fd) {
  // closedir closes the descriptor it was given, so it gets a duplicate and the caller's fd stays
  // usable. Duplicates share one read position, hence the rewind before scanning.
  int copy = dup(fd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) close(copy);
    return "";
  }
  rewinddir(dir);
  std::string subdirectory;
  while (const dirent* member = readdir(dir)) {
    const char* name = member->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat status;
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
      // Remembering one name is enough: remove_tree empties that directory, comes back and scans
      // this one again, which then yields the next.
      if (subdirectory.empty()) subdirectory = name;
    } else {
      unlinkat(fd, name, 0);
    }
  }
  closedir(dir);
  return subdirectory;
}

// Removes root and everything below it, however deep, holding two
// descriptors at most: files are removed where they are found, a
// directory is entered, and an emptied one is left through "..".
void remove_tree(const std::string& root) {
  std::vector<std::string> names = {root};
  int parent = AT_FDCWD;
  int fd = open_for_removal(AT_FDCWD, root.c_str());
  if (fd < 0) return;
  while (fd >= 0) {
    std::string member = remove_files_in(fd);
    if (!member.empty()) {
      int child = open_for_removal(fd, member.c_str());
      if (child < 0) break;
      close(fd);
      fd = child;
      names.push_back(member);
      continue;
    }
    std::string emptied = names.back();
    names.pop_back();
    // ".." has to be opened while fd is still open. Root itself has no opened parent, so it is
    // removed by its original path, and fd becomes -1 to end the loop.
    int up = names.empty() ? parent : openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (unlinkat(up, emptied.c_str(), AT_REMOVEDIR) != 0) break;
    fd = names.empty() ? -1 : up;
  }
  if (fd >= 0) close(fd);
}

// Copies a file with the given mode, whatever the umask.
bool copy_file(const std::string& from, const std::string& to, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buffer[65536];
  for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;)
    ok = n > 0 && write(out, buffer, static_cast<size_t>(n)) == n;
  ok = ok && fchmod(out, mode) == 0;
  if (out >= 0) close(out);
  close(in);
  return ok;
}

// The umask may clear bits from mkdir's mode but not from chmod's, hence the two steps.
bool make_public_folder(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0755) == 0;
}

// Copies the folder tree at from to to: folders of mode 755, files of 644.
bool copy_public_tree(const std::string& from, const std::string& to) {
  // nftw passes no caller data to its callback, so the two roots travel through statics, which
  // makes this function unfit for concurrent or nested calls.
  static const std::string* source;
  static const std::string* target;
  source = &from;
  target = &to;
  return nftw(from.c_str(), [](const char* path, const struct stat*, int type, struct FTW*) {
    // Swaps the leading root: with from "/b/po" and to "/c/po", "/b/po/de/x" gives "/c/po" plus
    // "/de/x". For from itself the rest is empty, which creates to.
    std::string copy = *target + (path + source->size());
    if (type == FTW_D) return make_public_folder(copy) ? 0 : 1;
    return type == FTW_F && copy_file(path, copy, 0644) ? 0 : 1;
  }, 64, FTW_PHYS) == 0;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string base_name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

const char* const built_commands[] = {tarv_binary, mavo_binary, zelt_binary};

// The copy that runs as another user: the built commands with their
// catalogues in the build tree's layout beside them, and the fault library.
// Made on first use, removed when the test program ends.
struct public_copy {
  std::string folder;
  std::string failure;
  std::string copy_of(const std::string& built) const { return folder + "/" + base_name_of(built); }
  std::string fault_library() const { return copy_of(FAULT_LIBRARY); }
  ~public_copy() {
    if (!folder.empty()) remove_tree(folder);
  }
};

// Records a failure in the copy instead of aborting, so that cannot_run_as can return it as a
// reason to skip. folder is set before the copying starts, so the destructor also clears away a
// partial copy.
void make_public_copy(public_copy* copy) {
  char pattern[] = "/tmp/tarv-e2e-public-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    copy->failure = std::string("mkdtemp: ") + strerror(errno);
    return;
  }
  copy->folder = pattern;
  struct stat status;
  bool has_catalogues = stat(TARV_BUILD_LOCALEDIR, &status) == 0;
  // mkdtemp creates the folder with mode 0700, which would shut the other user out.
  bool copied = chmod(pattern, 0755) == 0;
  for (const char* built : built_commands) copied = copied && copy_file(built, copy->copy_of(built), 0755);
  if (!copied || !copy_file(FAULT_LIBRARY, copy->fault_library(), 0755) ||
      (has_catalogues &&
       !copy_public_tree(TARV_BUILD_LOCALEDIR, copy->folder + "/" TARV_BUILD_RELATIVE_LOCALEDIR)))
    copy->failure = "copying the build to " + copy->folder + ": " + strerror(errno);
}

// Tried once per process; a failed attempt is kept and not repeated.
const public_copy& the_public_copy() {
  static public_copy copy;
  static bool made = false;
  if (!made) make_public_copy(&copy);
  made = true;
  return copy;
}

// The environment and binary of a run as another user: the public copy's
// for a built command.
void use_public_copy(std::vector<std::string>* env, std::string* binary) {
  const public_copy& copy = the_public_copy();
  for (const char* built : built_commands)
    if (*binary == built) *binary = copy.copy_of(built);
  for (std::string& entry : *env)
    if (entry == std::string("LD_PRELOAD=") + FAULT_LIBRARY) entry = "LD_PRELOAD=" + copy.fault_library();
}

}  // namespace

run_result run_tarv(const std::vector<std::string>& args, const run_options& options) {
  std::vector<std::string> env_texts = base_environment(options.env);
  add_suite_faults(&env_texts);
  add_suite_lookups(&env_texts);
  std::string binary = options.binary;
  // Comes after add_suite_faults, which may have added the LD_PRELOAD entry that has to point at
  // the copy.
  if (options.run_as_uid >= 0) use_public_copy(&env_texts, &binary);
  std::vector<std::string> full_args = {options.argv0};
  full_args.insert(full_args.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(full_args);
  std::vector<char*> envp = pointers(env_texts);

  int out_pipe[2], err_pipe[2], in_pipe[2], report_pipe[2];
  check(pipe2(out_pipe, O_CLOEXEC) == 0 && pipe2(err_pipe, O_CLOEXEC) == 0 &&
            pipe2(in_pipe, O_CLOEXEC) == 0 && pipe2(report_pipe, O_CLOEXEC) == 0,
        "pipe");
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0)
    exec_child(options, binary, in_pipe[0], out_pipe[1], err_pipe[1], report_pipe[1], argv.data(),
               envp.data());
  // The parent gives up the child's ends. While it held a writing end itself, drain and the read
  // of the report would never see the end of the data.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  close(report_pipe[1]);

  run_result result;
  // Output sent to the small tmpfs still counts as piped here: the child's unused pipe end closes
  // at exec, so the read ends at once and result.out stays empty.
  bool stdout_piped = !options.stdout_closed && options.stdout_path.empty();
  if (!stdout_piped) close(out_pipe[0]);
  drain(stdout_piped ? out_pipe[0] : -1, err_pipe[0], options.stdin_text, in_pipe[1], &result);
  // Reaped only after draining, because a child blocked on a full pipe would never exit.
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGPIPE (13) gives 141, as a shell would report it.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  char report[512];
  // A successful exec closes the last writing end, so read returns 0; text arrives only from
  // fail_setup.
  ssize_t length = read(report_pipe[0], report, sizeof report);
  close(report_pipe[0]);
  if (length > 0) {
    result.setup_failure.assign(report, static_cast<size_t>(length));
    ADD_FAILURE() << "harness: tarv did not run: " << result.setup_failure;
  }
  return result;
}

std::string cannot_run_as(int uid) {
  std::string user = "user " + std::to_string(uid);
  if (!running_as_root()) return "needs root to run as " + user;
  // Made before the fork and with root's rights, so that the parent's static object knows the
  // folder and later runs reuse it.
  const public_copy& copy = the_public_copy();
  if (!copy.failure.empty()) return copy.failure;
  // The user must reach the binary and the library; a child of that user
  // tries, and says which it could not.
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    auto id = static_cast<uid_t>(uid);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(1);
    for (const char* built : built_commands)
      if (access(copy.copy_of(built).c_str(), X_OK) != 0) _exit(2);
    // The exit code carries the answer: 1 for the change of user, 2 for a command, 3 for the
    // library. access tests the real user id, which setuid called by root changes along with the
    // effective one.
    _exit(access(copy.fault_library().c_str(), R_OK) != 0 ? 3 : 0);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (code == 0) return "";
  if (code == 1) return "cannot become " + user;
  return user + " cannot reach " + (code == 2 ? "the commands in " + copy.folder : copy.fault_library());
}

// Each id is padded to 8 columns and followed by a space. Two 10-digit ids need 22 characters, so
// the buffer suffices.
std::string numeric_owner_and_group() {
  char text[32];
  snprintf(text, sizeof text, "%-8u %-8u ", geteuid(), getegid());
  return text;
}

// Takes the calendar year and months from 1; struct tm counts years from 1900 and months from 0.
// utc(2020, 3, 4) fills in 120 and 2 and gives 1583280000. timegm ignores the local time zone.
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm parts = {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return timegm(&parts);
}

bool running_as_root() { return geteuid() == 0; }

std::string owner_and_group() {
  const passwd* user = getpwuid(geteuid());
  const group* grp = getgrgid(getegid());
  char text[64];
  // Pads and also cuts to 8 characters: "nobody" gains two spaces, "systemd-network" becomes
  // "systemd-". An id without an entry shows as "?".
  snprintf(text, sizeof text, "%-8.8s %-8.8s ", user ? user->pw_name : "?",
           grp ? grp->gr_name : "?");
  return text;
}

// mkdtemp replaces the X's in place, so pattern holds the real name afterwards. The root has mode
// 0700; a test that runs as another user must open it with set_mode(".", 0755).
fixture_tree::fixture_tree(const std::string& parent) {
  std::string pattern = parent + "/tarv-e2e-XXXXXX";
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp in " + parent);
  root_ = pattern;
}

fixture_tree::~fixture_tree() { remove_tree(root_); }

// Holds a descriptor for the current level and closes it once the next is open, so neither path
// length nor descriptor count grows with depth. With level "aaa", depth 2 and also {"zzz/"} it
// makes aaa, aaa/zzz, aaa/aaa and aaa/aaa/zzz.
void fixture_tree::dir_chain(const std::string& relative, const std::string& level, int depth,
                             const std::vector<std::string>& also) {
  int fd = open(path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(fd >= 0, "open " + relative);
  for (int i = 0; i < depth; i++) {
    check(mkdirat(fd, level.c_str(), 0755) == 0, "mkdirat " + level + " at level " + std::to_string(i));
    int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(next >= 0, "openat " + level);
    close(fd);
    fd = next;
    for (const std::string& name : also) {
      if (name.ends_with('/')) {
        check(mkdirat(fd, name.substr(0, name.size() - 1).c_str(), 0755) == 0, "mkdirat " + name);
        continue;
      }
      int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      check(file >= 0, "create " + name);
      close(file);
    }
  }
  close(fd);
}

void fixture_tree::set_times(const std::string& relative, int64_t mtime, int64_t atime) {
  // utimensat wants the access time first, the reverse of this method's parameters. Not following
  // links lets symlink() date the link itself, even when its target does not exist.
  struct timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
  check(utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0,
        "utimensat " + relative);
}

void fixture_tree::set_mode(const std::string& relative, mode_t mode) {
  check(chmod(path(relative).c_str(), mode) == 0, "chmod " + relative);
}

// ftruncate sets the length without writing data, so a large size costs next to no disk space. The
// file is created with 0600 and given its mode afterwards, which bypasses the umask; times come
// last because changing the contents would update them.
void fixture_tree::file(const std::string& relative, int64_t size, int64_t mtime, mode_t mode) {
  int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0, "create " + relative);
  check(ftruncate(fd, size) == 0, "truncate " + relative);
  close(fd);
  set_mode(relative, mode);
  set_times(relative, mtime, mtime);
}

void fixture_tree::file_with(const std::string& relative, const std::string& contents,
                             int64_t mtime, mode_t mode) {
  int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0, "create " + relative);
  check(write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()),
        "write " + relative);
  close(fd);
  set_mode(relative, mode);
  set_times(relative, mtime, mtime);
}

// Adding or removing a member later updates the directory's modification time, so a test that
// depends on it must call set_times again after filling the directory.
void fixture_tree::dir(const std::string& relative, int64_t mtime, mode_t mode) {
  check(mkdir(path(relative).c_str(), 0700) == 0, "mkdir " + relative);
  set_mode(relative, mode);
  set_times(relative, mtime, mtime);
}

// contents is stored as given and not resolved, so dangling links and loops can be made.
void fixture_tree::symlink(const std::string& contents, const std::string& relative,
                           int64_t mtime) {
  check(::symlink(contents.c_str(), path(relative).c_str()) == 0, "symlink " + relative);
  set_times(relative, mtime, mtime);
}

void fixture_tree::fifo(const std::string& relative, int64_t mtime, mode_t mode) {
  check(mkfifo(path(relative).c_str(), 0600) == 0, "mkfifo " + relative);
  set_mode(relative, mode);
  set_times(relative, mtime, mtime);
}

void fixture_tree::socket(const std::string& relative, int64_t mtime) {
  // Bound from inside the tree, so that long fixture paths still fit.
  std::string full = path(relative);
  std::string directory = full.substr(0, full.rfind('/'));
  std::string name = full.substr(full.rfind('/') + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  check(fd >= 0, "socket");
  // The working directory belongs to the whole process, so it is remembered here and restored
  // after bind; other threads must not rely on it meanwhile.
  int saved = open(".", O_RDONLY | O_DIRECTORY);
  check(chdir(directory.c_str()) == 0, "chdir");
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The zeroed structure and the limit of one byte less than the field keep the name terminated;
  // the last path component alone has to fit.
  strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
  check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind " + relative);
  check(fchdir(saved) == 0, "fchdir");
  close(saved);
  // The socket's name stays in the file system after its descriptor is closed.
  close(fd);
  set_times(relative, mtime, mtime);
}

bool fixture_tree::device(const std::string& relative, bool block, unsigned major_number,
                          unsigned minor_number, int64_t mtime, mode_t mode) {
  if (!running_as_root()) return false;
  mode_t type = block ? S_IFBLK : S_IFCHR;
  check(mknod(path(relative).c_str(), type | 0600, makedev(major_number, minor_number)) == 0,
        "mknod " + relative);
  set_mode(relative, mode);
  set_times(relative, mtime, mtime);
  return true;
}

// options is taken by value, so filling in the root as working directory does not touch the
// caller's object.
run_result fixture_tree::run(const std::vector<std::string>& args, run_options options) const {
  if (options.cwd.empty()) options.cwd = root_;
  return run_tarv(args, options);
}

static std::string joined(const std::string& argv0, const std::vector<std::string>& args) {
  std::string text = argv0;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

void check_runs(const fixture_tree& tree, const std::vector<expected_run>& rows,
                const run_options& base) {
  for (const expected_run& row : rows) {
    SCOPED_TRACE(joined(base.argv0, row.args));
    run_options options = base;
    // Appended after base's entries, so base_environment lets a row override or remove what base
    // sets. The EXPECT checks do not stop the loop, so one mismatch does not hide those of later
    // rows.
    options.env.insert(options.env.end(), row.env.begin(), row.env.end());
    run_result result = tree.run(row.args, options);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
  }
}

}  // namespace e2e
