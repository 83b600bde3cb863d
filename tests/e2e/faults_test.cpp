// Failures that a healthy file system never produces, injected by a
// preloaded library: each is reported with the system's text, sets the
// exit status, and everything else is still listed.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TARV_SANITIZED
    GTEST_SKIP() << "the fault library replaces malloc, which the sanitizers own";
#endif
  }

  static std::vector<std::string> with_faults(const std::string& rules) {
    return {std::string("LD_PRELOAD=") + FAULT_LIBRARY, "TARV_FAULTS=" + rules};
  }
};

TEST_F(Faults, FileSystemCallsFailing) {
  fixture_tree tree;
  tree.dir("d");
  tree.file("d/a");
  tree.file("d/b");
  tree.file("d/c");
  tree.dir("e");
  tree.file("e/x");
  tree.symlink("d", "l");
  tree.dir("one");
  tree.file("one/a");
  check_runs(tree, {
      {{"-R", "-t", "d"}, "d:\na\nc\n", "tarv: d/b: Input/output error\n", 1,
       with_faults("stat=b:EIO")},
      // Recursion alone looks up no regular file.
      {{"-R", "d"}, "d:\na\nb\nc\n", "", 0, with_faults("stat=b:EIO")},
      {{"l"}, "l\n", "tarv: l: Input/output error\n", 1, with_faults("readlink=l:EIO")},
      {{"d", "e"}, "e:\nx\n", "tarv: d: Permission denied\n", 1, with_faults("opendir=d:EACCES")},
      {{"d"}, "a\nb\nc\n", "tarv: d: Input/output error\n", 1, with_faults("closedir=d:EIO")},
      {{"d"}, "", "tarv: d: Input/output error\n", 1, with_faults("readdir=d:EIO:0")},
      // ".", ".." and the one member are read before the failure.
      {{"one"}, "a\n", "tarv: one: Input/output error\n", 1, with_faults("readdir=one:EIO:3")},
  });
}

// A file system that does not give the members' types in its directory
// entries: recursion looks each one up to find the directories.
TEST_F(Faults, MembersOfNoGivenTypeAreLookedUpToRecurse) {
  fixture_tree tree;
  tree.dir("d");
  tree.dir("d/sub");
  tree.file("d/sub/inner");
  tree.file("d/file");
  tree.symlink("sub", "d/link");
  check_runs(tree, {
      {{"-R", "d"}, "d:\nfile\nlink\nsub\n\nd/sub:\ninner\n", "", 0, with_faults("untyped=d")},
      {{"-R", "-F", "d"}, "d:\nfile\nlink@\nsub/\n\nd/sub:\ninner\n", "", 0,
       with_faults("untyped=d")},
      {{"-R", "-L", "d"}, "d:\nfile\nlink\nsub\n\nd/link:\ninner\n\nd/sub:\ninner\n", "", 0,
       with_faults("untyped=d")},
      {{"-R", "d"}, "d:\nfile\nlink\n", "tarv: d/sub: Input/output error\n", 1,
       with_faults("untyped=d,stat=sub:EIO")},
  });
}

// Someone who can write in the tree swaps a queued directory, or one on
// its path, for a link to a directory outside it between the lookup and
// the opening: nothing of the outside is listed, and the rest goes on. A
// subdirectory opens relative to its parent as listed, so a swap higher
// up the path leaves it the directory that was looked up.
TEST_F(Faults, DirectorySwappedForALinkIsNotListed) {
  const std::string replaced = ": not listing directory replaced since it was looked up\n";
  const std::vector<expected_run> rows = {
      {{"-R", "t"}, "t:\nx\ny\n\nt/y:\ng\n", "tarv: t/x" + replaced, 1,
       with_faults("swap=x:../secret:0")},
      {{"-R", "-L", "t"}, "t:\nx\ny\n\nt/y:\ng\n", "tarv: t/x" + replaced, 1,
       with_faults("swap=x:../secret:0")},
      {{"-R", "t"}, "t:\nx\ny\n\nt/x:\nsub\n\nt/x/sub:\nf\n\nt/y:\ng\n", "", 0,
       with_faults("swap=sub:../secret:1")},
      {{"t/x", "t/y"}, "t/y:\ng\n", "tarv: t/x" + replaced, 1, with_faults("swap=x:../secret:0")},
  };
  for (const expected_run& row : rows) {
    fixture_tree tree;  // each swap changes the tree
    tree.dir("t");
    tree.dir("t/x");
    tree.dir("t/x/sub");
    tree.file("t/x/sub/f");
    tree.dir("t/y");
    tree.file("t/y/g");
    tree.dir("secret");
    tree.file("secret/top_secret");
    tree.dir("secret/sub");
    tree.file("secret/sub/key");
    check_runs(tree, {row});
  }
}

// Lookups through the ring, and every way the ring can fail, give what the
// sequential path gives: the same output, the same diagnostics in the same
// order (the order members are read in), the same status.
TEST_F(Faults, RingLookupsMatchTheSequentialPath) {
#ifndef TARV_HAVE_URING
  GTEST_SKIP() << "built without liburing: there is no ring";
#endif
  if (getenv("TARV_E2E_FAULTS")) GTEST_SKIP() << "the test chooses both paths itself";
  fixture_tree tree;
  tree.dir("d");
  for (int i = 0; i < 40; i++) tree.file("d/m" + std::to_string(10 + i), i);
  for (int i = 0; i < 6; i++) tree.symlink("m1" + std::to_string(i), "d/l" + std::to_string(i));
  tree.symlink("nowhere", "d/dangling");
  tree.symlink("sub", "d/tosub");
  tree.dir("d/sub");
  tree.file("d/sub/inner");
  tree.fifo("d/pipe");
  struct scenario {
    std::string ring_rules;
    std::string sequential_rules;
    int status;          // of -l d
    size_t diagnostics;  // lines of -l d
  };
  const std::vector<scenario> scenarios = {
      {"batch=1", "ring_setup=any:ENOSYS", 0, 0},
      {"batch=1,stat=m15:EIO,readlink=l2:EIO,stat=m33:ENOENT",
       "ring_setup=any:ENOSYS,stat=m15:EIO,readlink=l2:EIO,stat=m33:ENOENT", 1, 3},
      {"batch=1,ring_stat=m12:EIO,ring_stat=m40:EACCES", "stat=m12:EIO,stat=m40:EACCES", 1, 2},
      // A request kind the kernel refuses: made directly, the ring given up.
      {"batch=1,ring_stat=m20:EINVAL", "ring_setup=any:ENOSYS", 0, 0},
      // Short, then failed submissions: what was not taken is made directly.
      {"batch=1,ring_submit=any:EAGAIN:7", "ring_setup=any:ENOSYS", 0, 0},
      {"batch=1,ring_submit=any:EAGAIN:0,stat=m11:EIO", "stat=m11:EIO", 1, 1},
      {"batch=1,ring_setup=any:EPERM", "ring_setup=any:ENOSYS", 0, 0},
      {"batch=1,ring_setup=any:ENOMEM", "ring_setup=any:ENOSYS", 0, 0},
  };
  const std::vector<std::vector<std::string>> option_sets = {
      {"-l", "d"}, {"-lF", "d"}, {"-1F", "--color=always", "d"}, {"-lL", "d"},
      {"-lR", "d"}, {"-s", "-i", "d"}, {"-lU", "d"}, {"-l", "d/m10", "d/m11", "d/m12", "d/m15", "d/l2"}};
  for (const scenario& each : scenarios) {
    for (const std::vector<std::string>& args : option_sets) {
      SCOPED_TRACE(each.ring_rules + " " + args[0] + " " + args[1]);
      run_options ring;
      ring.env = with_faults(each.ring_rules);
      run_options sequential;
      sequential.env = with_faults(each.sequential_rules);
      run_result batched = tree.run(args, ring);
      run_result direct = tree.run(args, sequential);
      EXPECT_EQ(batched.out, direct.out);
      EXPECT_EQ(batched.err, direct.err);
      EXPECT_EQ(batched.status, direct.status);
      if (args != option_sets[0]) continue;
      EXPECT_EQ(batched.status, each.status);
      size_t lines = static_cast<size_t>(std::count(batched.err.begin(), batched.err.end(), '\n'));
      EXPECT_EQ(lines, each.diagnostics);
    }
  }
}

TEST_F(Faults, AllocationFailureEndsTheRun) {
  fixture_tree tree;
  tree.file("a");
  std::string long_name(60000, 'x');
  check_runs(tree, {
      {{"a", long_name}, "", "tarv: memory exhausted\n", 1, with_faults("malloc=50000")},
  });
}

TEST_F(Faults, OutputDeviceFillingUpMidway) {
  if (!running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  fixture_tree tree;
  std::vector<std::string> names;
  for (int i = 0; i < 4000; i++) {
    std::string name(60, 'n');
    name.append(std::to_string(i));
    tree.file(name);
    names.push_back(name);
  }
  run_options options;
  options.stdout_tmpfs_bytes = 64 * 1024;
  run_result result = tree.run(names, options);
  EXPECT_EQ(result.err, "tarv: write error: No space left on device\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace e2e
