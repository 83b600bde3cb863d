// Failures that a healthy file system never produces, injected by a
// preloaded library: each is reported with the system's text, sets the
// exit status, and everything else is still listed.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

  // The same, with every listing's lookups sent through the ring.
  static std::vector<std::string> on_the_ring(const std::string& rules) {
    std::vector<std::string> env = with_faults(rules);
    env.push_back("TARV_BATCH_LOOKUPS=1");
    return env;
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

// Recursion opens a member whose directory entry says directory without
// looking it up first (the failing lookup is never made), unless links
// are followed, where every member is looked up.
TEST_F(Faults, SubdirectoriesOfAGivenTypeAreOpenedWithoutALookup) {
  fixture_tree tree;
  tree.dir("d");
  tree.dir("d/sub");
  tree.file("d/sub/inner");
  check_runs(tree, {
      {{"-R", "d"}, "d:\nsub\n\nd/sub:\ninner\n", "", 0, with_faults("stat=sub:EIO")},
      {{"-R", "-L", "d"}, "d:\n", "tarv: d/sub: Input/output error\n", 1,
       with_faults("stat=sub:EIO")},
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
  if (getenv("TARV_E2E_FAULTS") || getenv("TARV_E2E_BATCH_LOOKUPS"))
    GTEST_SKIP() << "the test chooses both paths itself";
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
    std::string ring_rules;  // with every lookup sent through the ring
    std::string sequential_rules;
    int status;          // of -l d
    size_t diagnostics;  // lines of -l d
  };
  const std::vector<scenario> scenarios = {
      {"", "ring_setup=any:ENOSYS", 0, 0},
      {"stat=m15:EIO,readlink=l2:EIO,stat=m33:ENOENT",
       "ring_setup=any:ENOSYS,stat=m15:EIO,readlink=l2:EIO,stat=m33:ENOENT", 1, 3},
      {"ring_stat=m12:EIO,ring_stat=m40:EACCES", "stat=m12:EIO,stat=m40:EACCES", 1, 2},
      // A request kind the kernel refuses: made directly, the ring given up.
      {"ring_stat=m20:EINVAL", "ring_setup=any:ENOSYS", 0, 0},
      // Failed submissions, after some were taken or from the first: what
      // was not taken is made directly.
      {"ring_submit=any:EAGAIN:7", "ring_setup=any:ENOSYS", 0, 0},
      {"ring_submit=any:EAGAIN:0,stat=m11:EIO", "stat=m11:EIO", 1, 1},
      // Submissions or waits interrupted for ever: after a few tries the
      // rest is made directly.
      {"ring_submit=any:EINTR:7", "ring_setup=any:ENOSYS", 0, 0},
      {"ring_wait=any:EINTR,stat=m11:EIO", "stat=m11:EIO", 1, 1},
      {"ring_setup=any:EPERM", "ring_setup=any:ENOSYS", 0, 0},
      {"ring_setup=any:ENOMEM", "ring_setup=any:ENOSYS", 0, 0},
  };
  const std::vector<std::vector<std::string>> option_sets = {
      {"-l", "d"}, {"-lF", "d"}, {"-1F", "--color=always", "d"}, {"-lL", "d"},
      {"-lR", "d"}, {"-s", "-i", "d"}, {"-lU", "d"}, {"-l", "d/m10", "d/m11", "d/m12", "d/m15", "d/l2"}};
  for (const scenario& each : scenarios) {
    for (const std::vector<std::string>& args : option_sets) {
      SCOPED_TRACE(each.ring_rules + " " + args[0] + " " + args[1]);
      run_options ring;
      ring.env = on_the_ring(each.ring_rules);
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

// A standard output that takes fewer bytes than offered, or is interrupted
// before taking any, loses nothing: the writer goes on where it stopped.
TEST_F(Faults, ShortAndInterruptedWritesLoseNothing) {
  fixture_tree tree;
  for (int i = 0; i < 2000; i++) tree.file(std::string(100, 'n') + std::to_string(i));
  run_result plain = tree.run({"-1"});
  ASSERT_GT(plain.out.size(), 3u * 64 * 1024);
  check_runs(tree, {
      {{"-1"}, plain.out, "", 0, with_faults("write=stdout:EINTR")},
      {{"-x"}, tree.run({"-x"}).out, "", 0, with_faults("write=stdout:EINTR")},
  });
}

// The ring's descriptor is held only while a listing uses it: with room
// for one descriptor past the standard three, every directory is listed
// after the operands' lookups went through the ring.
TEST_F(Faults, RingLeavesItsDescriptorToTheDirectories) {
  fixture_tree tree;
  std::vector<std::string> names;
  std::string listing;
  for (int i = 10; i < 50; i++) {
    std::string name = "d" + std::to_string(i);
    tree.dir(name);
    tree.file(name + "/f");
    names.push_back(name);
    listing += (listing.empty() ? "" : "\n") + name + ":\nf\n";
  }
  run_options limited;
  limited.descriptor_limit = 4;
  check_runs(tree, {{names, listing, "", 0, on_the_ring("")}}, limited);
}

// A name lookup that fails for want of a resource is no "no name": the
// number is shown, the failure reported (once for each id), status 1.
TEST_F(Faults, NameLookupsFailingAreReported) {
  fixture_tree tree;
  tree.file("a");
  tree.file("b");
  std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
  std::string line_start = "-rw-r--r--    1 " + numeric_owner_and_group() + "       0 Mar  4  2020 ";
  check_runs(tree, {
      {{"-l"}, "total 0\n" + line_start + "a\n" + line_start + "b\n",
       "tarv: cannot find the name of user " + uid + ": Too many open files\n"
       "tarv: cannot find the name of group " + gid + ": Too many open files\n",
       1, with_faults("idname=any:EMFILE")},
  });
}

TEST_F(Faults, AllocationFailureEndsTheRun) {
  fixture_tree tree;
  tree.file("a");
  std::string long_name(60000, 'x');
  check_runs(tree, {
      {{"a", long_name}, "", "tarv: memory exhausted\n", 1, with_faults("malloc=50000")},
  });
}

// Whether a child can make a mount namespace whose mounts stay its own. In
// a chroot whose root is no mount point, root cannot: the root's
// propagation cannot be changed there.
bool private_mounts_possible() {
  pid_t child = fork();
  if (child == 0)
    _exit(unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
              ? 0
              : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(Faults, OutputDeviceFillingUpMidway) {
  if (!running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (!private_mounts_possible())
    GTEST_SKIP() << "no private mount namespace here (a chroot whose root is no mount point?)";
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
