// End-to-end harness: fixture trees made at test time, and runs of the built
// commands with a controlled environment, capturing everything they write.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
  // Set when the harness could not start tarv as asked (tarv never ran);
  // the harness also reports it as a failure of the test's set-up.
  std::string setup_failure;
};

// The three built commands, each with its own invocation mode.
extern const char* const tarv_binary;
extern const char* const mavo_binary;
extern const char* const zelt_binary;

struct run_options {
  // Added to the base environment (LC_ALL=C, TZ=UTC, PATH); an entry with
  // an empty name-only form "NAME" (no '=') removes NAME instead.
  std::vector<std::string> env;
  std::string cwd;          // empty: the fixture's root when run through a tree
  std::string stdin_text;   // fed to standard input
  bool stdout_closed = false;
  std::string stdout_path;  // redirect standard output to this file
  // Standard error goes where standard output goes (2>&1); what a pipe
  // receives is then all in run_result::out.
  bool stderr_with_stdout = false;
  // The program to run: one of the built commands (the default tarv), or
  // another given by path.
  std::string binary = tarv_binary;
  std::string argv0 = "tarv";
  // When root: drop to this user (and its group id) first, and run a copy of
  // the binary that the user can reach (see cannot_run_as).
  int run_as_uid = -1;
  // When root and nonzero: standard output goes to a file on a private
  // tmpfs of this many bytes, so that writing fails with ENOSPC midway.
  size_t stdout_tmpfs_bytes = 0;
  // Nonzero: the child's address space is limited to this many bytes.
  size_t memory_limit_bytes = 0;
  // Nonzero: the child may hold at most this many descriptors at once, and
  // starts with only the standard three (and the harness's report pipe,
  // closed at exec).
  int descriptor_limit = 0;
};

// Runs options.binary with args.
run_result run_tarv(const std::vector<std::string>& args, const run_options& options = {});

// The user id of "nobody", which the permission tests run as.
inline constexpr int nobody_uid = 65534;

// Why the built commands cannot be run as user uid here, or "" when they
// can. Runs as another user take a copy of the commands, their catalogues
// and the fault library from a scratch folder of mode 755 (the build tree may lie in a
// folder that user cannot enter); this makes the copy and checks that the
// user reaches it. Tests skip with the reason.
std::string cannot_run_as(int uid);

// The owner and group columns of -n for files this process creates.
std::string numeric_owner_and_group();

// Seconds since the epoch of a UTC calendar time.
int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A temporary directory tree, removed when the object goes away. Paths are
// relative to its root; every creator sets an exact time (default: a fixed
// day in 2020) so that listings are reproducible.
class fixture_tree {
 public:
  static constexpr int64_t default_time = 1583280000;  // 2020-03-04 00:00:00 UTC

  // The tree is made in parent, which must exist.
  explicit fixture_tree(const std::string& parent = "/tmp");
  ~fixture_tree();
  fixture_tree(const fixture_tree&) = delete;
  fixture_tree& operator=(const fixture_tree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void file(const std::string& relative, int64_t size = 0, int64_t mtime = default_time,
            mode_t mode = 0644);
  void file_with(const std::string& relative, const std::string& contents,
                 int64_t mtime = default_time, mode_t mode = 0644);
  void dir(const std::string& relative, int64_t mtime = default_time, mode_t mode = 0755);
  void symlink(const std::string& contents, const std::string& relative,
               int64_t mtime = default_time);
  void fifo(const std::string& relative, int64_t mtime = default_time, mode_t mode = 0644);
  void socket(const std::string& relative, int64_t mtime = default_time);
  // Needs root; returns false (creating nothing) otherwise.
  bool device(const std::string& relative, bool block, unsigned major, unsigned minor,
              int64_t mtime = default_time, mode_t mode = 0644);
  // depth directories named level below relative (which must exist), each
  // inside the one before, each holding the names of also (empty
  // directories when they end in '/', else empty files). Made by
  // descriptors, one level at a time, so that paths of any length can be
  // made; the tree is removed the same way.
  void dir_chain(const std::string& relative, const std::string& level, int depth,
                 const std::vector<std::string>& also = {});
  void set_times(const std::string& relative, int64_t mtime, int64_t atime);
  void set_mode(const std::string& relative, mode_t mode);

  // Runs tarv with the fixture's root as working directory (unless given).
  run_result run(const std::vector<std::string>& args, run_options options = {}) const;

 private:
  std::string root_;
};

bool running_as_root();

// The owner and group columns of the long line (with their trailing space)
// for files this process creates.
std::string owner_and_group();

// One row of a table of cases over the same fixture.
struct expected_run {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status = 0;
  std::vector<std::string> env = {};
};

// Runs every row against the tree, reporting each mismatch with its args.
// Each row starts from base, its env entries applied after base's.
void check_runs(const fixture_tree& tree, const std::vector<expected_run>& rows,
                const run_options& base = {});

}  // namespace e2e
