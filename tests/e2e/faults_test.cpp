// Failures that a healthy file system never produces, injected by a
// preloaded library: each is reported with the system's text, sets the
// exit status, and everything else is still listed.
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
      {{"-R", "d"}, "d:\na\nc\n", "tarv: d/b: Input/output error\n", 1, with_faults("stat=b:EIO")},
      {{"l"}, "l\n", "tarv: l: Input/output error\n", 1, with_faults("readlink=l:EIO")},
      {{"d", "e"}, "e:\nx\n", "tarv: d: Permission denied\n", 1, with_faults("opendir=d:EACCES")},
      {{"d"}, "a\nb\nc\n", "tarv: d: Input/output error\n", 1, with_faults("closedir=d:EIO")},
      {{"d"}, "", "tarv: d: Input/output error\n", 1, with_faults("readdir=d:EIO:0")},
      // ".", ".." and the one member are read before the failure.
      {{"one"}, "a\n", "tarv: one: Input/output error\n", 1, with_faults("readdir=one:EIO:3")},
  });
}

// Someone who can write in the tree swaps a queued directory, or one on
// its path, for a link to a directory outside it between the lookup and
// the opening: nothing of the outside is listed, and the rest goes on.
TEST_F(Faults, DirectorySwappedForALinkIsNotListed) {
  const std::string replaced = ": not listing directory replaced since it was looked up\n";
  const std::vector<expected_run> rows = {
      {{"-R", "t"}, "t:\nx\ny\n\nt/y:\ng\n", "tarv: t/x" + replaced, 1,
       with_faults("swap=x:../secret:0")},
      {{"-R", "-L", "t"}, "t:\nx\ny\n\nt/y:\ng\n", "tarv: t/x" + replaced, 1,
       with_faults("swap=x:../secret:0")},
      {{"-R", "t"}, "t:\nx\ny\n\nt/x:\nsub\n\nt/y:\ng\n", "tarv: t/x/sub" + replaced, 1,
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
