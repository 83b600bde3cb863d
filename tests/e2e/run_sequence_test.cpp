// The run as a whole: operands, exit statuses and the check of standard
// output at exit.
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

TEST(RunSequence, OperandsAndFailures) {
  fixture_tree tree;
  tree.file("a");
  tree.file("b");
  tree.symlink("nowhere", "dangling");
  // A missing operand is reported and the others are still listed, but the status becomes 1. A
  // dangling link is listed as itself until -L asks for its target. The trailing slash demands a
  // directory, so a/ fails although a exists.
  check_runs(tree, {
      {{"b", "a"}, "a\nb\n", "", 0},
      {{"a", "missing", "b"}, "a\nb\n", "tarv: missing: No such file or directory\n", 1},
      {{"gone", "missing"}, "",
       "tarv: gone: No such file or directory\ntarv: missing: No such file or directory\n", 1},
      {{"dangling"}, "dangling\n", "", 0},
      {{"-L", "dangling"}, "", "tarv: dangling: No such file or directory\n", 1},
      {{"-d"}, ".\n", "", 0},
      {{"a/"}, "", "tarv: a/: Not a directory\n", 1},
  });
}

TEST(RunSequence, ManyOperandsKeepTheirOrder) {
  fixture_tree tree;
  std::vector<std::string> args;
  std::string expected;
  // Numbers from 1000 to 1149 all have four digits, so name order equals numeric order.
  for (int i = 0; i < 150; i++) {
    std::string name = "f";
    name.append(std::to_string(1000 + i));
    tree.file(name);
    expected.append(name).append("\n");
  }
  // Passed from last to first, so the ascending output proves that the operands were sorted.
  for (int i = 149; i >= 0; i--) args.push_back("f" + std::to_string(1000 + i));
  run_result result = tree.run(args);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(RunSequence, LinkedDirectoryOperand) {
  fixture_tree tree;
  tree.dir("real");
  tree.file("real/inside");
  tree.symlink("real", "link");
  // A link to a directory given as an operand is followed and its contents listed; -d shows the
  // link itself.
  check_runs(tree, {
      {{"link"}, "inside\n", "", 0},
      {{"-d", "link"}, "link\n", "", 0},
  });
}

TEST(RunSequence, TimesBeyond2038) {
  fixture_tree tree;
  // Signed 32-bit seconds end in January 2038. A time cut to that size would turn 2040 into a date
  // before 1970, placing "later" last and showing a wrong year.
  tree.file("later", 0, utc(2040, 6, 1));
  tree.file("sooner", 0, utc(2030, 6, 1));
  check_runs(tree, {
      {{"-t", "sooner", "later"}, "later\nsooner\n", "", 0},
      {{"-n", "-l", "later"},
       "-rw-r--r--    1 " + numeric_owner_and_group() + "       0 Jun  1  2040 later\n", "", 0},
  });
}

// On one pipe or file for both (2>&1), each diagnostic stands where it
// was met: after the listings put before it, though they were still
// buffered, and before the rest.
TEST(RunSequence, DiagnosticsStandAmongTheListingsOnASharedOutput) {
  fixture_tree tree;
  for (const char* name : {"d1/a", "d2/b", "d3/c"}) {
    tree.dir(std::string(name).substr(0, 2));
    tree.file(name);
  }
  tree.symlink("nowhere", "d2/broken");
  tree.file("f");
  run_options shared;
  shared.stderr_with_stdout = true;
  run_result result = tree.run({"-L", "f", "d1", "d2", "d3"}, shared);
  EXPECT_EQ(result.out,
            "f\n\nd1:\na\n\ntarv: d2/broken: No such file or directory\nd2:\nb\n\nd3:\nc\n");
  EXPECT_EQ(result.status, 1);
}

// Write errors are found at exit: one pending line, a listing far larger
// than the output buffer, and a closed standard output.
TEST(RunSequence, WriteErrorsEndWithStatusOne) {
  fixture_tree tree;
  std::vector<std::string> many;
  // About 105 bytes a line make over 200 kB of output, so writes fail during the listing, not just
  // at exit.
  for (int i = 0; i < 2000; i++) {
    std::string name(100, 'n');
    name.append(std::to_string(i));
    tree.file(name);
    many.push_back(name);
  }
  tree.file("a");
  run_options full;
  // Every write to this device fails for lack of space.
  full.stdout_path = "/dev/full";
  // The two bytes for "a" can wait in the buffer until exit, while the long list fails earlier;
  // both must give exactly one message.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"a"}, many}) {
    run_result result = tree.run(args, full);
    EXPECT_EQ(result.err, "tarv: write error: No space left on device\n");
    EXPECT_EQ(result.status, 1);
  }
  run_options closed;
  closed.stdout_closed = true;
  run_result result = tree.run({"a"}, closed);
  EXPECT_EQ(result.err, "tarv: write error: Bad file descriptor\n");
  EXPECT_EQ(result.status, 1);
  // Nothing written to a closed output is no write error.
  result = tree.run({"missing"}, closed);
  EXPECT_EQ(result.err, "tarv: missing: No such file or directory\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace e2e
