// Listings of directories: headers, blank lines, hidden names, ignore
// patterns, recursion, loops and the sort orders.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// Builds small directory trees and checks the whole text printed for them, since headers, blank
// lines and the order of the blocks are what is under test. Sizes, names and times are chosen to
// disagree with each other, so that a wrong sort key shows up as a different order. Change times
// cannot be chosen, so change_after repeats a mode change until the clock has moved on. One test
// runs as another user to meet a directory it may not read.
TEST(Directories, HeadersAndBlankLines) {
  fixture_tree tree;
  tree.dir("d");
  tree.file("d/b");
  tree.file("d/a");
  tree.dir("e");
  tree.file("f");
  // File operands come first without a header; directories follow, sorted. Two directories each
  // get a header, but d gets none when the other operand is missing.
  check_runs(tree, {
      {{}, "d\ne\nf\n", "", 0},
      {{"d"}, "a\nb\n", "", 0},
      {{"d/"}, "a\nb\n", "", 0},
      {{"e", "d"}, "d:\na\nb\n\ne:\n", "", 0},
      {{"d", "f"}, "f\n\nd:\na\nb\n", "", 0},
      {{"missing", "d"}, "a\nb\n", "tarv: missing: No such file or directory\n", 1},
      {{"e"}, "", "", 0},
      {{"-d", "d", "f"}, "d\nf\n", "", 0},
      {{"-d"}, ".\n", "", 0},
      // An empty directory still has its total line.
      {{"-l", "e"}, "total 0\n", "", 0},
      {{"-s", "-R", "e"}, "e:\ntotal 0\n", "", 0},
  });
}

TEST(Directories, HiddenNamesAndIgnorePatterns) {
  fixture_tree tree;
  tree.dir("h");
  for (const char* name : {".dot", ".x~", "x~", "plain", "keep"}) tree.file(std::string("h/") + name);
  // A wildcard does not match a leading dot: *~ removes x~ and keeps .x~, while .* spells the dot
  // out and removes . and .. too. -B drops names ending in ~ even under -a.
  check_runs(tree, {
      {{"h"}, "keep\nplain\nx~\n", "", 0},
      {{"-a", "h"}, ".\n..\n.dot\n.x~\nkeep\nplain\nx~\n", "", 0},
      {{"-A", "h"}, ".dot\n.x~\nkeep\nplain\nx~\n", "", 0},
      {{"-B", "-a", "h"}, ".\n..\n.dot\nkeep\nplain\n", "", 0},
      {{"-a", "-I", "*~", "h"}, ".\n..\n.dot\n.x~\nkeep\nplain\n", "", 0},
      {{"-a", "-I", ".*", "h"}, "keep\nplain\nx~\n", "", 0},
      {{"-I", "p*", "-I", "k*", "h"}, "x~\n", "", 0},
  });
}

TEST(Directories, RecursionIsDepthFirstInSortOrder) {
  fixture_tree tree;
  tree.dir("a", utc(2020, 1, 1));
  tree.dir("a/b");
  tree.dir("a/b/d");
  tree.dir("a/c", utc(2021, 1, 1));
  // Set after a/b/d exists, because making an entry in a directory changes its modification time.
  // -t then sees c (2021), b (2019), file (2018) and l (2017).
  tree.set_times("a/b", utc(2019, 1, 1), utc(2019, 1, 1));
  tree.file("a/file", 0, utc(2018, 1, 1));
  tree.symlink("b", "a/l", utc(2017, 1, 1));
  check_runs(tree, {
      {{"-R", "a"}, "a:\nb\nc\nfile\nl\n\na/b:\nd\n\na/b/d:\n\na/c:\n", "", 0},
      {{"-R", "a/"}, "a/:\nb\nc\nfile\nl\n\na/b:\nd\n\na/b/d:\n\na/c:\n", "", 0},
      {{"-R", "-a", "a/b"}, "a/b:\n.\n..\nd\n\na/b/d:\n.\n..\n", "", 0},
      {{"-R", "-r", "a"}, "a:\nl\nfile\nc\nb\n\na/c:\n\na/b:\nd\n\na/b/d:\n", "", 0},
      {{"-R", "-t", "a"}, "a:\nc\nb\nfile\nl\n\na/c:\n\na/b:\nd\n\na/b/d:\n", "", 0},
      {{"-R", "-L", "a"},
       "a:\nb\nc\nfile\nl\n\na/b:\nd\n\na/b/d:\n\na/c:\n\na/l:\nd\n\na/l/d:\n", "", 0},
      {{"-R", "a/b", "a/c"}, "a/b:\nd\n\na/b/d:\n\na/c:\n", "", 0},
  });
  tree.dir("top");
  tree.file("top/x");
  check_runs(tree, {{{"-R", "a/c", "top/x"}, "top/x\n\na/c:\n", "", 0}});
}

TEST(Directories, RecursionFromTheCurrentDirectory) {
  fixture_tree tree;
  tree.dir("sub");
  tree.file("sub/x");
  check_runs(tree, {{{"-R"}, ".:\nsub\n\n./sub:\nx\n", "", 0}});
}

TEST(Directories, LoopsBackToAnAncestorAreReported) {
  fixture_tree tree;
  tree.dir("top");
  tree.dir("top/sub");
  tree.symlink("..", "top/sub/up");
  tree.dir("top/twin");
  tree.symlink("twin", "top/same");
  const std::string loop = "tarv: top/sub/up: not listing already-listed directory\n";
  // top/sub/up leads back to top, an ancestor, so it is named in its parent's listing but gets no
  // block of its own. When the run starts at top/sub, top is no ancestor and is listed through up;
  // the loop then closes at top/sub/up/sub.
  check_runs(tree, {
      // A second way to a directory that is no ancestor is listed again.
      {{"-R", "-L", "top"}, "top:\nsame\nsub\ntwin\n\ntop/same:\n\ntop/sub:\nup\n\ntop/twin:\n",
       loop, 1},
      {{"-R", "top"}, "top:\nsame\nsub\ntwin\n\ntop/sub:\nup\n\ntop/twin:\n", "", 0},
      {{"-R", "-L", "top/sub"}, "top/sub:\nup\n\ntop/sub/up:\nsame\nsub\ntwin\n\n"
       "top/sub/up/same:\n\ntop/sub/up/twin:\n",
       "tarv: top/sub/up/sub: not listing already-listed directory\n", 1},
  });
}

TEST(Directories, UnreadableDirectoryPrintsNothingForItself) {
  if (std::string why = cannot_run_as(nobody_uid); !why.empty()) GTEST_SKIP() << why;
  fixture_tree tree;
  // Lets the other user into the fixture's root. Root itself would not do for this test, as it can
  // read a directory of mode 0.
  tree.set_mode(".", 0755);
  tree.dir("d1");
  tree.file("d1/file");
  tree.dir("locked", fixture_tree::default_time, 0);
  tree.dir("z");
  tree.file("z/zz");
  run_options as_nobody;
  as_nobody.run_as_uid = nobody_uid;
  struct row {
    std::vector<std::string> args;
    std::string out;
  };
  // The blank line after d1 stays even when locked comes last and prints nothing; with z next
  // there is still one blank line, not two.
  for (const row& r : std::vector<row>{
           {{"d1", "locked", "z"}, "d1:\nfile\n\nz:\nzz\n"},
           {{"d1", "locked"}, "d1:\nfile\n\n"},
           {{"locked"}, ""},
       }) {
    run_result result = tree.run(r.args, as_nobody);
    EXPECT_EQ(result.out, r.out) << r.args.size();
    EXPECT_EQ(result.err, "tarv: locked: Permission denied\n");
    EXPECT_EQ(result.status, 1);
  }
}

// Changes the mode of `later` until its change time is a later second than
// that of `earlier` (the sort compares whole seconds). Change times cannot be
// set, and a file system may stamp them from a clock that is not this
// process's, or in steps of more than a second.
void change_after(fixture_tree& tree, const std::string& earlier, const std::string& later,
                  mode_t mode) {
  auto change_time = [&](const std::string& relative) {
    struct stat status;
    EXPECT_EQ(stat(tree.path(relative).c_str(), &status), 0) << relative;
    return status.st_ctim.tv_sec;
  };
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Setting the mode updates the change time even when the mode stays the same, so each turn
    // gives the file a fresh one. With 10 ms between tries, 1000 turns allow about 10 seconds or
    // more.
    tree.set_mode(later, mode);
    if (change_time(later) > change_time(earlier)) return;
    timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  FAIL() << "the change time of " << later << " stayed at or before that of " << earlier;
}

TEST(Directories, SortOrders) {
  fixture_tree tree;
  tree.dir("s");
  const int64_t gib = int64_t{1} << 30;
  // Cut to 32 bits, 4 GiB + 1 would become 1, and 3 GiB would turn negative in a signed type, so
  // the order expected from -S needs wider sizes.
  tree.file("s/huge", 4 * gib + 1, utc(2020, 1, 1));
  tree.file("s/big", 3 * gib, utc(2021, 1, 1));
  tree.file("s/same_b", 2, utc(2022, 1, 1));
  tree.file("s/same_a", 2, utc(2022, 1, 1));
  tree.file("s/file10.c", 1, utc(2019, 1, 1));
  tree.file("s/file9.b", 1, utc(2019, 1, 1));
  // Modification time first, access time second: -t leaves huge after big (2021), and -u -t moves
  // it to the front through 2030.
  tree.set_times("s/huge", utc(2020, 1, 1), utc(2030, 1, 1));
  const std::string by_name = "big\nfile10.c\nfile9.b\nhuge\nsame_a\nsame_b\n";
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
    std::vector<std::string> env = {locale};
    // Ties fall back to the name, and -r reverses that too. -X puts names without an extension
    // first and .b before .c; -v compares 9 and 10 as numbers. -U keeps the operand order even
    // with -r.
    check_runs(tree, {
        {{"s"}, by_name, "", 0, env},
        {{"-r", "s"}, "same_b\nsame_a\nhuge\nfile9.b\nfile10.c\nbig\n", "", 0, env},
        {{"-S", "s"}, "huge\nbig\nsame_a\nsame_b\nfile10.c\nfile9.b\n", "", 0, env},
        {{"-S", "-r", "s"}, "file9.b\nfile10.c\nsame_b\nsame_a\nbig\nhuge\n", "", 0, env},
        {{"-t", "s"}, "same_a\nsame_b\nbig\nhuge\nfile10.c\nfile9.b\n", "", 0, env},
        {{"-t", "-r", "s"}, "file9.b\nfile10.c\nhuge\nbig\nsame_b\nsame_a\n", "", 0, env},
        {{"-u", "-t", "s"}, "huge\nsame_a\nsame_b\nbig\nfile10.c\nfile9.b\n", "", 0, env},
        {{"-X", "s"}, "big\nhuge\nsame_a\nsame_b\nfile9.b\nfile10.c\n", "", 0, env},
        {{"-X", "-r", "s"}, "file10.c\nfile9.b\nsame_b\nsame_a\nhuge\nbig\n", "", 0, env},
        {{"-v", "s"}, "big\nfile9.b\nfile10.c\nhuge\nsame_a\nsame_b\n", "", 0, env},
        {{"-v", "-r", "s"}, "same_b\nsame_a\nhuge\nfile10.c\nfile9.b\nbig\n", "", 0, env},
        {{"-U", "-r", "s/same_b", "s/big", "s/huge"}, "s/same_b\ns/big\ns/huge\n", "", 0, env},
    });
  }
}

TEST(Directories, ChangeTimeOrder) {
  fixture_tree tree;
  tree.dir("s");
  tree.file("s/changed_first", 0, utc(2021, 1, 1));
  tree.file("s/changed_last", 0, utc(2020, 1, 1));
  change_after(tree, "s/changed_first", "s/changed_last", 0600);
  // Modification times and names both put changed_first in front, so changed_last can lead under
  // -c -t through its change time alone.
  check_runs(tree, {
      {{"-t", "s"}, "changed_first\nchanged_last\n", "", 0},
      {{"-c", "-t", "s"}, "changed_last\nchanged_first\n", "", 0},
      {{"-c", "-t", "-r", "s"}, "changed_first\nchanged_last\n", "", 0},
  });
}

}  // namespace
}  // namespace e2e
