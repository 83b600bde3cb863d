// The short layouts on operand files: one per line, columns down and across,
// comma lists, type marks, inode and block columns, hidden control bytes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// Runs the listing program on trees built by fixture_tree and compares its output byte for byte
// with expected text. Rows given to check_runs hold the arguments, the expected output and error
// text, the exit status and, where needed, environment settings. Many widths sit close to the
// point where a layout changes, so the expected tabs and line breaks follow from sums over name
// widths. Three of the Zotan tests split the output with split_trailer and use the recorded
// numbers as byte positions in the listing.
std::vector<std::string> with_options(std::vector<std::string> options,
                                      const std::vector<std::string>& names) {
  options.insert(options.end(), names.begin(), names.end());
  return options;
}

// count files with names of the given width: a letter repeated, then the
// index digit; in sorted order.
std::vector<std::string> numbered_files(fixture_tree& tree, int count, int width) {
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    // The letters fill all but the last position, so width 1 leaves the digit alone. Width must be
    // at least 1 and count at most 10, since index 10 would give the character after '9'.
    std::string name(static_cast<size_t>(width - 1), static_cast<char>('a' + i));
    name += static_cast<char>('0' + i);
    tree.file(name);
    names.push_back(name);
  }
  return names;
}

TEST(Columns, DefaultIsOneNamePerLine) {
  fixture_tree tree;
  tree.file("a");
  tree.file("bb");
  tree.file("tab\there");
  check_runs(tree, {
      {{"a", "bb"}, "a\nbb\n", "", 0},
      {{"tab\there"}, "tab\there\n", "", 0},
  });
}

TEST(Columns, OneNameInEveryShortLayout) {
  fixture_tree tree;
  tree.file("only");
  check_runs(tree, {
      {{"-1", "only"}, "only\n", "", 0},
      {{"-C", "only"}, "only\n", "", 0},
      {{"-x", "only"}, "only\n", "", 0},
      {{"-m", "only"}, "only\n", "", 0},
  });
}

// The padding after the eighth name reaches the tab stop at column 24.
TEST(Columns, TenNarrowNamesFitOneRow) {
  fixture_tree tree;
  std::vector<std::string> names = numbered_files(tree, 10, 1);
  // Names start 3 columns apart. The gap after 2 runs from column 7 to 9 and stays two spaces
  // although it crosses stop 8; the one after 7 runs from 22 to 24 and ends on a stop, so one tab
  // replaces it.
  const std::string row = "0  1  2  3  4  5  6  7\t8  9\n";
  check_runs(tree, {
      {with_options({"-C"}, names), row, "", 0},
      {with_options({"-x"}, names), row, "", 0},
      {with_options({"-C", "-T", "0"}, names), "0  1  2  3  4  5  6  7  8  9\n", "", 0},
      {with_options({"-C", "-w", "100000000"}, names), row, "", 0},
      {with_options({"-x", "-w", "100000000"}, names), row, "", 0},
      {with_options({"-m", "-w", "100000000"}, names), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9\n", "", 0},
      {with_options({"-C"}, names), row, "", 0, {"COLUMNS=100000000"}},
      {with_options({"-C", "-w", "1"}, names), "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "", 0},
      {with_options({"-x", "-w", "2"}, names), "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "", 0},
  });
}

// Downwards, four columns of three rows fit but only three are filled.
TEST(Columns, NineWideNamesDownAndAcross) {
  fixture_tree tree;
  // With a gap of 2 each name takes 17 columns: four make 68 and fit, five make 85 and do not.
  // Nine names downwards in four columns need three rows, which the first three columns use up;
  // across, the rows hold 4, 4 and 1 names.
  std::vector<std::string> n = numbered_files(tree, 9, 15);
  auto line = [](const std::vector<std::string>& row) {
    std::string text = row[0];
    for (size_t i = 1; i < row.size(); i++) text += "  " + row[i];
    return text + "\n";
  };
  check_runs(tree, {
      {with_options({"-C"}, n),
       line({n[0], n[3], n[6]}) + line({n[1], n[4], n[7]}) + line({n[2], n[5], n[8]}), "", 0},
      {with_options({"-x"}, n),
       line({n[0], n[1], n[2], n[3]}) + line({n[4], n[5], n[6], n[7]}) + line({n[8]}), "", 0},
  });
}

// Judging the candidates of a huge width over a large directory must not
// need memory that grows with the square of the entry count.
TEST(Columns, HugeWidthOnALargeDirectoryStaysSmall) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
  fixture_tree tree;
  tree.dir("d");
  std::string row;
  for (int i = 0; i < 20000; i++) {
    std::string name = "f" + std::to_string(100000 + i);
    tree.file("d/" + name);
    row += (i ? "  " : "") + name;
  }
  run_options options;
  // 256 MiB. One 4-byte entry for each pair of candidate column count and column would come to
  // 20000 * 20001 / 2 = 200,010,000 entries, about 800 MB, and break this limit.
  options.memory_limit_bytes = 256u << 20;
  for (const char* layout : {"-C", "-x"}) {
    run_result result = tree.run({layout, "-T", "0", "-w", "2147483647", "d"}, options);
    EXPECT_TRUE(result.out == row + "\n") << layout << ": " << result.out.size() << " bytes";
    EXPECT_EQ(result.err, "") << layout;
    EXPECT_EQ(result.status, 0) << layout;
  }
}

TEST(Columns, WidthsAndTabs) {
  fixture_tree tree;
  for (const char* name : {"a", "aaa", "bbb", "bbbbbbbbbb", "c", "ccc", "d", "aaaaaa", "bbbbbb",
                           "cccccc"})
    tree.file(name);
  // The gap after a row's last column counts towards the width. Across at 20, a, bbbbbbbbbb, c and
  // d would take 3 + 12 + 3 + 3 = 21, so d moves down; two names of 6 need 16, too many for 14 but
  // not for 17. Comma lists count the separator likewise: "aaa, bbb, " would take all 10 columns
  // and is broken, while "bbb, ccc" ends the list at 8.
  check_runs(tree, {
      {{"-C", "aaa", "bbb", "ccc"}, "aaa  bbb  ccc\n", "", 0},
      {{"-m", "aaa", "bbb", "ccc"}, "aaa, bbb, ccc\n", "", 0},
      {{"-m", "-w", "10", "aaa", "bbb", "ccc"}, "aaa, \nbbb, ccc\n", "", 0},
      {{"-m", "-w", "10", "aaaaaa", "bbbbbbbbbb", "c"}, "aaaaaa, \nbbbbbbbbbb, \nc\n", "", 0},
      {{"-C", "aaaaaa", "bbbbbb", "cccccc"}, "aaaaaa\tbbbbbb\tcccccc\n", "", 0},
      {{"-C", "-T", "0", "aaaaaa", "bbbbbb", "cccccc"}, "aaaaaa  bbbbbb  cccccc\n", "", 0},
      {{"-x", "-w", "14", "aaaaaa", "bbbbbb", "cccccc"}, "aaaaaa\nbbbbbb\ncccccc\n", "", 0},
      {{"-x", "-w", "17", "aaaaaa", "bbbbbb", "cccccc"}, "aaaaaa\tbbbbbb\ncccccc\n", "", 0},
      {{"-x", "-w", "20", "a", "bbbbbbbbbb", "c", "d"}, "a  bbbbbbbbbb  c\nd\n", "", 0},
      {{"-C", "-w", "20", "a", "bbbbbbbbbb", "c", "d"}, "a\t    c\nbbbbbbbbbb  d\n", "", 0},
  });
}

TEST(Columns, TypeMarks) {
  fixture_tree tree;
  tree.file("a");
  tree.dir("d");
  tree.symlink("a", "l");
  tree.fifo("p");
  tree.socket("s");
  tree.file("x", 0, fixture_tree::default_time, 0755);
  const std::vector<std::string> names = {"a", "d", "l", "p", "s", "x"};
  // -d keeps d as a name instead of listing its contents. -p differs from -F here in leaving the
  // executable x unmarked. Marks count in the comma layout: "a, d/, l@, " takes 11 of 12 columns,
  // so p| starts a new line.
  check_runs(tree, {
      {with_options({"-d", "-F"}, names), "a\nd/\nl@\np|\ns=\nx*\n", "", 0},
      {with_options({"-d", "-p"}, names), "a\nd/\nl@\np|\ns=\nx\n", "", 0},
      {with_options({"-d", "--indicator-style=classify"}, names), "a\nd/\nl@\np|\ns=\nx*\n", "", 0},
      {with_options({"-d", "--indicator-style=none"}, names), "a\nd\nl\np\ns\nx\n", "", 0},
      {with_options({"-d", "-C", "-F"}, names), "a  d/  l@  p|  s=  x*\n", "", 0},
      {with_options({"-d", "-m", "-F", "-w", "12"}, names), "a, d/, l@, \np|, s=, x*\n", "", 0},
  });
  // Comes after the table above so that the other types are checked even where devices cannot be
  // made. Neither kind of device gets a mark from -F.
  if (!tree.device("c", false, 1, 3)) GTEST_SKIP() << "devices need root";
  tree.device("b", true, 7, 0);
  check_runs(tree, {{{"-F", "b", "c"}, "b\nc\n", "", 0}});
}

// width is a minimum: longer text is kept whole, and the size test stops the unsigned subtraction
// from wrapping.
std::string right_aligned(const std::string& text, size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text + " ";
}

// Expected inode and block columns come from the files' own status.
TEST(Columns, InodeAndBlockColumns) {
  fixture_tree tree;
  tree.file_with("big", std::string(10000, 'x'));
  tree.symlink("big", "link");
  struct stat big {}, link {};
  ASSERT_EQ(stat(tree.path("big").c_str(), &big), 0);
  ASSERT_EQ(lstat(tree.path("link").c_str(), &link), 0);
  // st_blocks counts units of 512 bytes, so halving gives kilobytes, with an odd count rounded up:
  // 24 and 23 both give 12.
  std::string kilobytes = std::to_string((big.st_blocks + 1) / 2);
  check_runs(tree, {
      {{"-s", "big", "link"}, right_aligned(kilobytes, 4) + "big\n" + right_aligned("0", 4) +
                                  "link\n", "", 0},
      {{"-i", "big"}, right_aligned(std::to_string(big.st_ino), 7) + "big\n", "", 0},
      {{"-i", "-s", "-C", "big", "link"},
       right_aligned(std::to_string(big.st_ino), 7) + right_aligned(kilobytes, 4) + "big  " +
           right_aligned(std::to_string(link.st_ino), 7) + right_aligned("0", 4) + "link\n", "", 0},
  });
}

TEST(Columns, HiddenControlCharacters) {
  fixture_tree tree;
  tree.file("tab\there");
  tree.file("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
  for (const char* name : {"b", "c", "d", "e\xFF"}) tree.file(name);
  const std::string wide = "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD";
  const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
  // -U keeps the operands in the given order, so wide comes first. In the second row c ends at
  // column 1 and d starts at column 10, hence a tab to 8 and two spaces. Counted in bytes, wide
  // and b would need 14 + 3 = 17 positions.
  check_runs(tree, {
      {{"-q", "tab\there"}, "tab?here\n", "", 0},
      {{"-q", "--show-control-chars", "tab\there"}, "tab\there\n", "", 0},
      {{"-q", "e\xFF"}, "e?\n", "", 0, utf8},
      {{"e\xFF"}, "e\xFF\n", "", 0, utf8},
      // Eight columns wide but twelve bytes: two columns fit in 14 positions.
      {{"-U", "-q", "-x", "-w", "14", wide, "b", "c", "d"}, wide + "  b\nc\t  d\n", "", 0, utf8},
      {{"-U", "-x", "-w", "14", wide, "b", "c", "d"}, wide + "  b\nc\t  d\n", "", 0, utf8},
  });
}

// The listing part of a zotan run and the values of one trailer line.
struct zotan_run {
  std::string listing;
  // Flat list of begin and end offsets into the output, end exclusive: name i runs from names[2 *
  // i] up to names[2 * i + 1]. headers is laid out the same way.
  std::vector<long long> names;
  std::vector<long long> headers;
  std::string options_line;
};

// pos starts on the space after the marker, and each turn reads up to the next space or the end.
// For "//ZOTAN// 12 15" pos goes from 9 to 12 to 15, which gives 12 and 15. Fields must be split
// by single spaces, as std::stoll throws on an empty one.
std::vector<long long> values_after(const std::string& line, const std::string& marker) {
  std::vector<long long> values;
  size_t pos = marker.size();
  while (pos < line.size()) {
    size_t end = line.find(' ', pos + 1);
    if (end == std::string::npos) end = line.size();
    values.push_back(std::stoll(line.substr(pos + 1, end - pos - 1)));
    pos = end;
  }
  return values;
}

// Offsets measured from the start of the output stay valid in listing as long as the trailer
// follows the listed lines. Each line, the last included, must end in a newline, since the next
// start is taken from its position.
zotan_run split_trailer(const std::string& out) {
  zotan_run run;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    if (line.rfind("//ZOTAN// ", 0) == 0)
      run.names = values_after(line, "//ZOTAN//");
    else if (line.rfind("//SUBZOTAN// ", 0) == 0)
      run.headers = values_after(line, "//SUBZOTAN//");
    else if (line.rfind("//ZOTAN-OPTIONS//", 0) == 0)
      run.options_line = line;
    else
      run.listing += line + "\n";
    start = end + 1;
  }
  return run;
}

// Each recorded pair must span exactly one printed name (C locale: one byte
// per column).
TEST(Zotan, OffsetsSpanTheNamesOfLongLines) {
  fixture_tree tree;
  tree.file("a", 12);
  tree.file("bb", 345);
  tree.symlink("a", "link");
  tree.dir("d1");
  tree.file("d1/inner");
  tree.dir("d2");
  run_result result = tree.run({"-lD", "a", "bb", "link", "d1", "d2"});
  ASSERT_EQ(result.status, 0) << result.err;
  zotan_run run = split_trailer(result.out);
  EXPECT_EQ(run.options_line, "//ZOTAN-OPTIONS// --quoting-style=literal");
  // Operand files come first, then what the directories hold. The empty d2 adds no name, yet it
  // has a header pair below.
  std::vector<std::string> names = {"a", "bb", "link", "inner"};
  ASSERT_EQ(run.names.size(), 2 * names.size()) << result.out;
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(run.listing.substr(run.names[2 * i], run.names[2 * i + 1] - run.names[2 * i]),
              names[i]);
  ASSERT_EQ(run.headers.size(), 4u) << result.out;
  EXPECT_EQ(run.listing.substr(run.headers[0], run.headers[1] - run.headers[0]), "d1");
  EXPECT_EQ(run.listing.substr(run.headers[2], run.headers[3] - run.headers[2]), "d2");
  EXPECT_EQ(run.listing.substr(0, 2), "  ");
}

// Each pair spans the bytes of one name, however many bytes a character
// takes and whatever its width: é is two bytes of width 1, 中 three of width
// 2; in a link's name and target, a member's name and a header name.
TEST(Zotan, OffsetsCountBytesInAMultibyteLocale) {
  const std::string e_acute = "\xC3\xA9";
  const std::string han = "\xE4\xB8\xAD";
  fixture_tree tree;
  tree.file("b");
  tree.file(e_acute);
  tree.file(han);
  tree.symlink(han, "l" + e_acute);
  tree.dir("d" + e_acute);
  tree.file("d" + e_acute + "/" + han + "x");
  tree.dir("d2");
  tree.file("d2/z");
  run_options utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  for (const char* hiding : {"--show-control-chars", "-q"}) {
    run_result result =
        tree.run({"-lD", hiding, "b", e_acute, han, "l" + e_acute, "d" + e_acute, "d2"}, utf8);
    ASSERT_EQ(result.status, 0) << result.err;
    zotan_run run = split_trailer(result.out);
    // Byte order decides: l (0x6C) sorts before é (0xC3), which sorts before 中 (0xE4). d2 comes
    // before the other directory because 2 (0x32) is below 0xC3, so z precedes the name held
    // there.
    std::vector<std::string> names = {"b", "l" + e_acute, e_acute, han, "z", han + "x"};
    ASSERT_EQ(run.names.size(), 2 * names.size()) << result.out;
    for (size_t i = 0; i < names.size(); i++)
      EXPECT_EQ(run.listing.substr(run.names[2 * i], run.names[2 * i + 1] - run.names[2 * i]),
                names[i])
          << hiding << " name " << i;
    std::vector<std::string> headers = {"d2", "d" + e_acute};
    ASSERT_EQ(run.headers.size(), 2 * headers.size()) << result.out;
    for (size_t i = 0; i < headers.size(); i++)
      EXPECT_EQ(run.listing.substr(run.headers[2 * i], run.headers[2 * i + 1] - run.headers[2 * i]),
                headers[i])
          << hiding << " header " << i;
  }
}

TEST(Zotan, NoTrailerOutsideTheLongLayoutAndNoListsWhenNothingIsListed) {
  fixture_tree tree;
  tree.file("a");
  // Without -l the option leaves no trace. When no operand can be listed, the options line remains
  // but both offset lines are left out.
  check_runs(tree, {
      {{"-D", "a"}, "a\n", "", 0},
      {{"-D", "-C", "a"}, "a\n", "", 0},
      {{"-lD", "missing"}, "//ZOTAN-OPTIONS// --quoting-style=literal\n",
       "tarv: missing: No such file or directory\n", 1},
  });
}

// zelt records offsets without -l, since its default layout is the long
// one, and the pairs span the escaped names; a header name is quoted
// without the escaped space, as for tarv -lb.
TEST(Zotan, ZeltRecordsEscapedNamesAndHeaders) {
  fixture_tree tree;
  tree.file("a b");
  tree.dir("d 1");
  tree.file("d 1/tab\there");
  tree.dir("d2");
  run_options zelt;
  zelt.binary = zelt_binary;
  zelt.argv0 = "zelt";
  run_result result = tree.run({"-D", "a b", "d 1", "d2"}, zelt);
  ASSERT_EQ(result.status, 0) << result.err;
  zotan_run run = split_trailer(result.out);
  EXPECT_EQ(run.options_line, "//ZOTAN-OPTIONS// --quoting-style=escape");
  auto spanned = [&](const std::vector<long long>& list, size_t pair) {
    return run.listing.substr(list[2 * pair], list[2 * pair + 1] - list[2 * pair]);
  };
  ASSERT_EQ(run.names.size(), 4u) << result.out;
  EXPECT_EQ(spanned(run.names, 0), "a\\ b");
  EXPECT_EQ(spanned(run.names, 1), "tab\\there");
  ASSERT_EQ(run.headers.size(), 4u) << result.out;
  EXPECT_EQ(spanned(run.headers, 0), "d 1");
  EXPECT_EQ(spanned(run.headers, 1), "d2");
  check_runs(tree, {{{"-D", "-1", "a b"}, "a\\ b\n", "", 0}}, zelt);
}

}  // namespace
}  // namespace e2e
