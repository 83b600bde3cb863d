// Colored names: the built-in colors, TARV_COLORS values and their failures,
// broken links, and how colors meet the column layouts and zotan offsets.
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The start sequence of a name in the given color, and the default end.
std::string on(const std::string& color) { return "\x1b[" + color + "m"; }
const std::string off = "\x1b[0m";
// What every colored run starts and ends with, with the default slots.
const std::string first = off;
const std::string last = "\x1b[m";

std::string colored(const std::string& color, const std::string& name) {
  return on(color) + name + off;
}

const std::string unparsable = "tarv: unparsable value for TARV_COLORS environment variable\n";

// The long-line text before the name of an empty file or a link, with -n.
std::string long_prefix(const std::string& mode, int size) {
  std::string size_text = std::to_string(size);
  return mode + "    1 " + numeric_owner_and_group() + std::string(8 - size_text.size(), ' ') + size_text +
         " Mar  4  2020 ";
}

void make_files(fixture_tree& tree) {
  tree.file("a");
  tree.dir("d");
  tree.file("x", 0, fixture_tree::default_time, 0755);
  tree.file("t.tar");
  tree.file("x.tar", 0, fixture_tree::default_time, 0755);
  tree.file("f.gz");
  tree.fifo("p");
  tree.socket("s");
}

TEST(Colors, DefaultColorsByType) {
  fixture_tree tree;
  make_files(tree);
  const std::string listing = colored("0", "a") + "\n" + colored("01;34", "d") + "\n" +
                              colored("33", "p") + "\n" + colored("01;35", "s") + "\n" +
                              colored("01;32", "x") + "\n";
  check_runs(tree, {
      {{"--color=always", "-d", "a", "d", "x", "p", "s"}, first + listing + last, "", 0},
      {{"--color", "-d", "a", "d", "x", "p", "s"}, first + listing + last, "", 0,
       {"TARV_COLORS="}},
      // A "do" value is stored but chosen for nothing.
      {{"--color=always", "-d", "a", "d", "x", "p", "s"}, first + listing + last, "", 0,
       {"TARV_COLORS=do=01;31"}},
      {{"--color=never", "-d", "a", "d"}, "a\nd\n", "", 0},
  });
}

TEST(Colors, Devices) {
  fixture_tree tree;
  if (!tree.device("blk", true, 8, 0) || !tree.device("chr", false, 5, 1))
    GTEST_SKIP() << "devices need root";
  check_runs(tree, {
      {{"--color=always", "blk", "chr"},
       first + colored("1", "blk") + "\n" + colored("2", "chr") + "\n" + last, "", 0,
       {"TARV_COLORS=bd=1:cd=2"}},
      {{"--color=always", "blk", "chr"},
       first + colored("01;33", "blk") + "\n" + colored("01;33", "chr") + "\n" + last, "", 0},
  });
}

TEST(Colors, SuffixRules) {
  fixture_tree tree;
  make_files(tree);
  check_runs(tree, {
      // Executables keep "ex" whatever their suffix.
      {{"--color=always", "-d", "a", "d", "t.tar", "x.tar"},
       first + colored("0", "a") + "\n" + colored("01;31", "d") + "\n" +
           colored("01;31", "t.tar") + "\n" + colored("01;32", "x.tar") + "\n" + last,
       "", 0, {"TARV_COLORS=di=01;31:*.tar=01;31"}},
      // The rule defined last is found first.
      {{"--color=always", "f.gz", "a"},
       first + colored("0", "a") + "\n" + colored("2", "f.gz") + "\n" + last, "", 0,
       {"TARV_COLORS=*.gz=1:*z=2"}},
      {{"--color=always", "f.gz", "a"},
       first + colored("1", "a") + "\n" + colored("1", "f.gz") + "\n" + last, "", 0,
       {"TARV_COLORS=*z=2:*=1"}},
      // Members of a directory are colored the same way.
      {{"--color=always"},
       first + colored("0", "a") + "\n" + colored("01;34", "d") + "\n" + colored("7", "f.gz") +
           "\n" + colored("33", "p") + "\n" + colored("01;35", "s") + "\n" +
           colored("01;31", "t.tar") + "\n" + colored("01;32", "x") + "\n" +
           colored("01;32", "x.tar") + "\n" + last,
       "", 0, {"TARV_COLORS=*.tar=01;31:*.gz=7"}},
  });
}

TEST(Colors, EndSequencesAndEscapes) {
  fixture_tree tree;
  make_files(tree);
  check_runs(tree, {
      {{"--color=always", "a"}, "\x1b[0m" + on("0") + "a\x1b[0m\n" + last, "", 0,
       {"TARV_COLORS=ec=\\e[0m:no=5"}},
      {{"--color=always", "a"}, "\x1b[m" + on("0") + "a\x1b[m\n" + last, "", 0,
       {"TARV_COLORS=no="}},
      {{"--color=always", "-d", "a", "d", "x"},
       first + colored("\x1b", "a") + "\n" + colored("\x1b", "d") + "\n" +
           colored("\x1b", "x") + "\n" + last,
       "", 0, {"TARV_COLORS=fi=\\x1b:di=^[:ex=\\033"}},
      {{"--color=always", "a"}, "<0>" + std::string("<\x7f:=") + ">a<0>\n<>", "", 0,
       {"TARV_COLORS=lc=<:rc=>:fi=^?\\:\\="}},
  });
}

TEST(Colors, FailuresTurnColorsOff) {
  fixture_tree tree;
  make_files(tree);
  check_runs(tree, {
      {{"--color=always", "-d", "a", "d"}, first + "a\nd\n",
       "tarv: unrecognized prefix: xy\n" + unparsable, 0, {"TARV_COLORS=xy=1"}},
      // Slots set before the failure still give the one reset after loading.
      {{"--color=always", "-d", "a", "d"}, "E" + std::string("a\nd\n"),
       "tarv: unrecognized prefix: zz\n" + unparsable, 0, {"TARV_COLORS=ec=E:zz=1"}},
      {{"--color=always", "a"}, first + "a\n", unparsable, 0, {"TARV_COLORS=di=01\\"}},
      {{"--color=always", "a"}, first + "a\n", unparsable, 0, {"TARV_COLORS=*.gz"}},
      {{"--color=always", "a"}, first + "a\n", unparsable, 0, {"TARV_COLORS=di=1:f"}},
      {{"--color=always", "a"}, first + "a\n", unparsable, 0, {"TARV_COLORS=di:1"}},
      {{"--color=always", "a"}, first + "a\n", unparsable, 0, {"TARV_COLORS=fi=^ "}},
      // The failure leaves the exit status alone; a missing operand still sets it.
      {{"--color=always", "a", "missing"}, first + "a\n",
       unparsable + "tarv: missing: No such file or directory\n", 1, {"TARV_COLORS=*x"}},
  });
}

// A directory with a dangling link, a good link and its target.
void make_links(fixture_tree& tree) {
  tree.dir("l");
  tree.symlink("nowhere", "l/broken");
  tree.file("l/file");
  tree.symlink("file", "l/good");
}

TEST(Colors, BrokenLinksShort) {
  fixture_tree tree;
  make_links(tree);
  auto listing = [](const std::string& broken) {
    return first + colored(broken, "broken") + "\n" + colored("0", "file") + "\n" +
           colored("01;36", "good") + "\n" + last;
  };
  check_runs(tree, {
      {{"--color=always", "l"}, listing("01;36"), "", 0},
      {{"--color=always", "l"}, listing("04"), "", 0, {"TARV_COLORS=or=04"}},
      {{"--color=always", "l"}, listing("04"), "", 0, {"TARV_COLORS=or=04:mi=05"}},
      // "mi" alone does not make short listings examine targets.
      {{"--color=always", "l"}, listing("01;36"), "", 0, {"TARV_COLORS=mi=05"}},
  });
}

TEST(Colors, BrokenLinksLong) {
  fixture_tree tree;
  make_links(tree);
  const std::string link = "lrwxrwxrwx";
  auto listing = [&](const std::string& broken, const std::string& missing,
                     const std::string& unexamined) {
    return first + "total 0\n" + long_prefix(link, 7) + colored(broken, "broken") + " -> " +
           colored(missing, "nowhere") + "\n" + long_prefix("-rw-r--r--", 0) +
           colored("0", "file") + "\n" + long_prefix(link, 4) + colored("01;36", "good") +
           " -> " + colored(unexamined, "file") + "\n" + last;
  };
  check_runs(tree, {
      // Targets not examined: both count as missing, shown in their mode's color (none).
      {{"--color=always", "-n", "-l", "l"}, listing("01;36", "0", "0"), "", 0},
      {{"--color=always", "-n", "-l", "l"}, listing("01;36", "05", "0"), "", 0,
       {"TARV_COLORS=mi=05"}},
      {{"--color=always", "-n", "-l", "l"}, listing("04", "0", "0"), "", 0,
       {"TARV_COLORS=or=04"}},
      {{"--color=always", "-n", "-l", "l"}, listing("04", "05", "0"), "", 0,
       {"TARV_COLORS=or=04:mi=05"}},
  });
}

TEST(Colors, LinkAsTarget) {
  fixture_tree tree;
  tree.dir("t");
  tree.dir("t/dir");
  tree.symlink("dir", "t/todir");
  tree.symlink("nowhere", "t/broken");
  check_runs(tree, {
      // Examined targets give their color; the rest use "or", else the text "target".
      {{"--color=always", "t"},
       first + colored("04", "broken") + "\n" + colored("01;34", "dir") + "\n" +
           colored("01;34", "todir") + "\n" + last,
       "", 0, {"TARV_COLORS=ln=target:or=04"}},
      {{"--color=always", "t"},
       first + colored("target", "broken") + "\n" + colored("01;34", "dir") + "\n" +
           colored("target", "todir") + "\n" + last,
       "", 0, {"TARV_COLORS=ln=target"}},
  });
}

TEST(Colors, ColumnsPadWithSpacesOnly) {
  fixture_tree tree;
  tree.file("aaaaaa");
  tree.file("b");
  check_runs(tree, {
      {{"-C"}, "aaaaaa\tb\n", "", 0},
      {{"-x"}, "aaaaaa\tb\n", "", 0},
      {{"-C", "--color=always"}, first + colored("0", "aaaaaa") + "  " + colored("0", "b") +
                                     "\n" + last, "", 0},
      {{"-x", "--color=always"}, first + colored("0", "aaaaaa") + "  " + colored("0", "b") +
                                     "\n" + last, "", 0},
      {{"-m", "--color=always"}, first + colored("0", "aaaaaa") + ", " + colored("0", "b") +
                                     "\n" + last, "", 0},
  });
}

TEST(Colors, ZotanOffsetsIgnoreColorBytes) {
  fixture_tree tree;
  tree.file("a");
  tree.file("x", 0, fixture_tree::default_time, 0755);
  tree.symlink("nowhere", "broken");
  // Each line is two spaces and 56 bytes before its name, the name, and for
  // the link " -> " and its target.
  const std::string listing =
      "  " + long_prefix("-rw-r--r--", 0) + colored("0", "a") + "\n" + "  " +
      long_prefix("lrwxrwxrwx", 7) + colored("04", "broken") + " -> " +
      colored("05", "nowhere") + "\n" + "  " + long_prefix("-rwxr-xr-x", 0) +
      colored("01;32", "x") + "\n";
  const std::string trailer =
      "//ZOTAN// 58 59 118 124 194 195\n//ZOTAN-OPTIONS// --quoting-style=literal\n";
  check_runs(tree, {
      {{"-D", "-n", "-l", "a", "broken", "x"},
       "  " + long_prefix("-rw-r--r--", 0) + "a\n  " + long_prefix("lrwxrwxrwx", 7) +
           "broken -> nowhere\n  " + long_prefix("-rwxr-xr-x", 0) + "x\n" + trailer,
       "", 0},
      {{"-D", "-n", "-l", "--color=always", "a", "broken", "x"},
       first + listing + trailer + last, "", 0, {"TARV_COLORS=or=04:mi=05"}},
  });
}

}  // namespace
}  // namespace e2e
