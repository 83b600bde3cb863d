// Options and environment variables, end to end: what each choice does to
// the listing, and the diagnostics of the wrong ones.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::expected_run;
using e2e::fixture_tree;
using e2e::run_result;

// Ends the diagnostics of option errors: an unknown option, a missing argument or a wrong keyword.
// A bad number for -w or -T is reported without it, so those rows expect the message line alone.
std::string try_help() { return "Try `tarv --help' for more information.\n"; }

// A long line as -n writes it for a one-link regular file of mode 0644
// owned by the test's own user, with a date older than six months.
std::string long_line(int64_t size, const std::string& date, const std::string& name,
                      bool with_group = true) {
  // Room for the fixed columns, the date and the short names used here; snprintf cuts a longer
  // line off, newline included, so a long name would need a larger buffer.
  char text[160];
  // Without the group the whole column goes, padding included, so the size moves left by nine
  // characters. The ids are padded to eight columns on the right, the size to eight on the left.
  if (with_group)
    snprintf(text, sizeof text, "-rw-r--r--    1 %-8u %-8u %8lld %s %s\n", geteuid(), getegid(),
             static_cast<long long>(size), date.c_str(), name.c_str());
  else
    snprintf(text, sizeof text, "-rw-r--r--    1 %-8u %8lld %s %s\n", geteuid(),
             static_cast<long long>(size), date.c_str(), name.c_str());
  return text;
}

// Ten names of nine characters; in the comma layout each takes 11 columns
// with its separator, so the line width decides where the list wraps.
class WidthTest : public testing::Test {
 protected:
  // The numbers are padded with zeros so that name order equals number order: name_0010 sorts
  // after name_0009, where name_10 would sort before name_2. The commas() helper builds the same
  // names and depends on this.
  void SetUp() override {
    for (int i = 1; i <= 10; i++) {
      char name[16];
      snprintf(name, sizeof name, "name_%04d", i);
      tree.file(name);
    }
  }
  // The comma list broken after the given numbers of names per line.
  static std::string commas(const std::vector<int>& per_line) {
    // The counts must add up to ten, since the name numbered 10 is the one that ends the list
    // without a separator.
    std::string text;
    int next = 1;
    for (size_t line = 0; line < per_line.size(); line++) {
      for (int k = 0; k < per_line[line]; k++, next++) {
        char name[16];
        snprintf(name, sizeof name, "name_%04d", next);
        text += name;
        // The separator is added before a line break too, so a wrapped line ends in a comma and a
        // space. With {7, 3} the first line ends in "name_0007, " and the second in "name_0010".
        if (next < 10) text += ", ";
      }
      text += "\n";
    }
    return text;
  }
  // Created afresh for each test of the fixture, so a file that one test adds to the ten names is
  // not seen by another.
  fixture_tree tree;
};

TEST_F(WidthTest, ColumnsVariableAndWidthOption) {
  // Seven names take 7 * 11 = 77 columns and an eighth would need 88, so 80 columns break after
  // seven. Nine take 99 and fit in 100. All ten need 108, the last having no separator, and fit in
  // 120. At width 8 not even one name fits, yet each line still gets one.
  const std::string at_80 = commas({7, 3});
  const std::string at_100 = commas({9, 1});
  const std::string at_120 = commas({10});
  const std::string at_8 = commas({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  const std::string columns_warning =
      "tarv: ignoring invalid width in environment variable COLUMNS: ";
  // A row holds the arguments, the expected output, the expected diagnostics, the exit status and,
  // where needed, extra environment entries. Numbers follow the C prefixes: 0x50 and 0120 are both
  // 80, and -w 010 is 8. Text after the digits is ignored, as in 120abc. 4294967376 is 2^32 + 80,
  // so a value cut to 32 bits would give the same listing; the warning shows that the overflow is
  // noticed. A bad variable costs a warning and falls back to 80, while a bad -w ends the run with
  // status 1.
  e2e::check_runs(tree, {
      {{"-m"}, at_80, "", 0},
      {{"-m"}, at_120, "", 0, {"COLUMNS=120abc"}},
      {{"-m"}, at_100, "", 0, {"COLUMNS=100"}},
      {{"-m"}, at_80, "", 0, {"COLUMNS="}},
      {{"-m"}, at_80, "", 0, {"COLUMNS=0x50"}},
      {{"-m"}, at_80, "", 0, {"COLUMNS=0120"}},
      {{"-m"}, at_80, columns_warning + "0\n", 0, {"COLUMNS=0"}},
      {{"-m"}, at_80, columns_warning + "-5\n", 0, {"COLUMNS=-5"}},
      {{"-m"}, at_80, columns_warning + "wide\n", 0, {"COLUMNS=wide"}},
      {{"-m"}, at_80, columns_warning + "4294967376\n", 0, {"COLUMNS=4294967376"}},
      // The warning quotes in the style QUOTING_STYLE chose; -N comes later.
      {{"-m", "-N"}, at_80, columns_warning + "\"wide\"\n", 0,
       {"COLUMNS=wide", "QUOTING_STYLE=c"}},
      {{"-m", "-w", "100"}, at_100, "", 0, {"COLUMNS=120"}},
      {{"-m", "--width=120"}, at_120, "", 0},
      {{"-m", "-w", "010"}, at_8, "", 0},
      {{"-m", "-w", "0"}, "", "tarv: invalid line width: 0\n", 1},
      {{"-m", "-w", "-3"}, "", "tarv: invalid line width: -3\n", 1},
      {{"-m", "-Q", "-w", "x"}, "", "tarv: invalid line width: \"x\"\n", 1},
      {{"-m", "-w"}, "", "tarv: option requires an argument -- 'w'\n" + try_help(), 1},
  });
}

// Two operands in the across layout: the padding between them is one tab
// exactly when the tab size divides the second column's start.
TEST(TabSize, EnvironmentOptionAndColor) {
  fixture_tree tree;
  // The second column starts two past the longest name: 10 + 2 = 12, which 4 divides but 8 does
  // not, and 14 + 2 = 16, which both divide. The pair therefore tells tab sizes 4 and 8 apart.
  const std::string ten = "aaaaaaaaaa";         // second column at 12
  const std::string fourteen = "aaaaaaaaaaaaaa";  // second column at 16
  tree.file(ten);
  tree.file(fourteen);
  tree.file("b");
  const std::string esc = "\x1b";
  // The expected colored line for a first operand followed by b. The reset sequence comes twice
  // before the first name and once before the second, the padding stands outside the colored
  // names, and a final short reset follows the newline.
  auto colored = [&](const std::string& first, const std::string& padding) {
    return esc + "[0m" + esc + "[0m" + first + esc + "[0m" + padding + esc + "[0mb" + esc +
           "[0m\n" + esc + "[m";
  };
  // The rejected value follows the final space, so an empty TABSIZE leaves the message ending in
  // that space. This differs from COLUMNS, where an empty value is passed over silently.
  const std::string tabsize_warning =
      "tarv: ignoring invalid tab size in environment variable TABSIZE: ";
  // With the default size of 8 the gap before column 12 is two spaces and the gap before column 16
  // is one tab; a size of 0 turns tabs off. POSIXLY_CORRECT makes TABSIZE ignored, even a wrong
  // one. The place of --color matters: it switches to spaces, a later -T 4 brings the tab back,
  // and an earlier -T 4 is lost. A later --color=never removes the escapes but leaves the spaces,
  // while auto without a terminal changes nothing.
  e2e::check_runs(tree, {
      {{"-x", ten, "b"}, ten + "  b\n", "", 0},
      {{"-x", fourteen, "b"}, fourteen + "\tb\n", "", 0},
      {{"-x", ten, "b"}, ten + "\tb\n", "", 0, {"TABSIZE=4"}},
      {{"-x", fourteen, "b"}, fourteen + "  b\n", "", 0, {"TABSIZE=0"}},
      {{"-x", fourteen, "b"}, fourteen + "\tb\n", tabsize_warning + "\n", 0, {"TABSIZE="}},
      {{"-x", fourteen, "b"}, fourteen + "\tb\n", tabsize_warning + "-2\n", 0, {"TABSIZE=-2"}},
      {{"-x", fourteen, "b"}, fourteen + "\tb\n", "", 0, {"TABSIZE=0", "POSIXLY_CORRECT=1"}},
      {{"-x", fourteen, "b"}, fourteen + "\tb\n", "", 0, {"TABSIZE=", "POSIXLY_CORRECT=1"}},
      {{"-x", "-T", "4", ten, "b"}, ten + "\tb\n", "", 0, {"TABSIZE=0"}},
      {{"-x", "-T0", fourteen, "b"}, fourteen + "  b\n", "", 0},
      {{"-x", "-T", "-1", "b"}, "", "tarv: invalid tab size: -1\n", 1},
      {{"-x", "--tabsize=z", "b"}, "", "tarv: invalid tab size: z\n", 1},
      {{"-x", "-T", "4", "--color=always", fourteen, "b"}, colored(fourteen, "  "), "", 0},
      {{"-x", "--color=always", "-T", "4", ten, "b"}, colored(ten, "\t"), "", 0},
      {{"-x", "--color=always", "--color=never", fourteen, "b"}, fourteen + "  b\n", "", 0},
      {{"-x", "--color", fourteen, "b"}, colored(fourteen, "  "), "", 0},
      {{"-x", "--color=auto", fourteen, "b"}, fourteen + "\tb\n", "", 0},
      {{"-x", "--color=tty", fourteen, "b"}, fourteen + "\tb\n", "", 0},
  });
}

TEST(ColorOption, EmptyOrWrongWordsEndTheRun) {
  fixture_tree tree;
  // Words on one line of the list are synonyms. An abbreviation is ambiguous when it fits words
  // from different lines.
  const std::string color_list =
      "Valid arguments are:\n"
      "  - `always', `yes', `force'\n"
      "  - `never', `no', `none'\n"
      "  - `auto', `tty', `if-tty'\n";
  // The empty word is a prefix of all the words and "a" fits both `always' and `auto', so both are
  // ambiguous; "sometimes" begins none of them and is invalid.
  e2e::check_runs(tree, {
      {{"--color="}, "", "tarv: ambiguous argument `' for `--color'\n" + color_list + try_help(),
       1},
      {{"--color=a"}, "",
       "tarv: ambiguous argument `a' for `--color'\n" + color_list + try_help(), 1},
      {{"--color=sometimes"}, "",
       "tarv: invalid argument `sometimes' for `--color'\n" + color_list + try_help(), 1},
  });
}

// Three files whose modification times, access times and sizes each put
// them in a different order.
class OrderTest : public testing::Test {
 protected:
  // Newest first, the modification times give c, b, a and the access times a, c, b; largest first,
  // the sizes give b, c, a. None of these equals the name order a, b, c, so a listing shows which
  // key was used. Changing one date or size can make two orders coincide and weaken the tests.
  void SetUp() override {
    tree.file("a", 1, e2e::utc(2020, 1, 1));
    tree.file("b", 3, e2e::utc(2020, 2, 1));
    tree.file("c", 2, e2e::utc(2020, 3, 1));
    // The second argument repeats the modification time given at creation, and the third sets the
    // access time. The 2019 dates occur in access times alone, so a long line also shows which
    // time was printed.
    tree.set_times("a", e2e::utc(2020, 1, 1), e2e::utc(2019, 3, 1));
    tree.set_times("b", e2e::utc(2020, 2, 1), e2e::utc(2019, 1, 1));
    tree.set_times("c", e2e::utc(2020, 3, 1), e2e::utc(2019, 2, 1));
  }
  fixture_tree tree;
};

TEST_F(OrderTest, TimesAndSortOrders) {
  // The same size and name with either date, so that the rows below differ in the time shown and
  // in the order of lines.
  const std::string a_modified = long_line(1, "Jan  1  2020", "a");
  const std::string b_modified = long_line(3, "Feb  1  2020", "b");
  const std::string c_modified = long_line(2, "Mar  1  2020", "c");
  const std::string a_accessed = long_line(1, "Mar  1  2019", "a");
  const std::string b_accessed = long_line(3, "Jan  1  2019", "b");
  const std::string c_accessed = long_line(2, "Feb  1  2019", "c");
  // Without -l, -u also sorts by access time; with -l it changes the date shown and leaves the
  // name order until -t is added. Unsorted rows pass the operands as b, c, a, so keeping them in
  // place differs from sorting by name. Later options win: -f cancels an earlier -l, while an -l
  // after -f brings the long format back but not the sorting. A full time alone does not select
  // the long format. The word "a" is accepted for --time because atime and access mean the same.
  e2e::check_runs(tree, {
      {{}, "a\nb\nc\n", "", 0},
      {{"-t"}, "c\nb\na\n", "", 0},
      {{"-u"}, "a\nc\nb\n", "", 0},
      {{"--time=a"}, "a\nc\nb\n", "", 0},
      {{"--time=use"}, "a\nc\nb\n", "", 0},
      {{"-ur"}, "b\nc\na\n", "", 0},
      {{"-uU", "b", "c", "a"}, "b\nc\na\n", "", 0},
      {{"-u", "--sort=none", "b", "c", "a"}, "b\nc\na\n", "", 0},
      {{"-S"}, "b\nc\na\n", "", 0},
      {{"--sort=size"}, "b\nc\na\n", "", 0},
      {{"--sort=t"}, "c\nb\na\n", "", 0},
      {{"-ln", "a", "b", "c"}, a_modified + b_modified + c_modified, "", 0},
      {{"-lnu", "a", "b", "c"}, a_accessed + b_accessed + c_accessed, "", 0},
      {{"-lntu", "a", "b", "c"}, a_accessed + c_accessed + b_accessed, "", 0},
      {{"-ln", "--time=atime", "--sort=time", "b", "c", "a"},
       a_accessed + c_accessed + b_accessed, "", 0},
      {{"-on", "a"}, long_line(1, "Jan  1  2020", "a", false), "", 0},
      {{"-lnG", "a"}, long_line(1, "Jan  1  2020", "a", false), "", 0},
      {{"-n", "-l", "-f", "c", "a"}, "c\na\n", "", 0},
      {{"-n", "-f", "-l", "c", "a"}, c_modified + a_modified, "", 0},
      {{"--full-time", "c", "a"}, "a\nc\n", "", 0},
      {{"-ln", "--full-time", "a"},
       long_line(1, "Wed Jan 01 00:00:00 2020", "a"), "", 0},
      {{"--format=h", "a", "b", "c"}, "a  b  c\n", "", 0},
      {{"--format=commas", "a", "b", "c"}, "a, b, c\n", "", 0},
      {{"--format=single-column", "-x", "a", "b"}, "a  b\n", "", 0},
      {{"--format=long", "-n", "a"}, a_modified, "", 0},
      {{"-x", "--format=s", "a", "b"}, "a\nb\n", "", 0},
  });
}

TEST_F(OrderTest, WrongKeywordsListTheValidWords) {
  // In --format, "v" fits both `verbose' and `vertical', which mean different layouts, and in
  // --quoting-style "s" fits `shell' and `shell-always'. The other three words begin no entry of
  // their lists, `modify' and `name' included, although those are the default time and order. Each
  // message prints the complete list, so a new keyword must be added here as well.
  e2e::check_runs(tree, {
      {{"--format=v"}, "",
       "tarv: ambiguous argument `v' for `--format'\n"
       "Valid arguments are:\n"
       "  - `verbose', `long'\n"
       "  - `commas'\n"
       "  - `horizontal', `across'\n"
       "  - `vertical'\n"
       "  - `single-column'\n" +
           try_help(),
       1},
      {{"--sort=name"}, "",
       "tarv: invalid argument `name' for `--sort'\n"
       "Valid arguments are:\n"
       "  - `none'\n"
       "  - `time'\n"
       "  - `size'\n"
       "  - `extension'\n"
       "  - `version'\n" +
           try_help(),
       1},
      {{"--time=modify"}, "",
       "tarv: invalid argument `modify' for `--time'\n"
       "Valid arguments are:\n"
       "  - `atime', `access', `use'\n"
       "  - `ctime', `status'\n" +
           try_help(),
       1},
      {{"--indicator-style=x"}, "",
       "tarv: invalid argument `x' for `--indicator-style'\n"
       "Valid arguments are:\n"
       "  - `none'\n"
       "  - `classify'\n"
       "  - `file-type'\n" +
           try_help(),
       1},
      {{"--quoting-style=s"}, "",
       "tarv: ambiguous argument `s' for `--quoting-style'\n"
       "Valid arguments are:\n"
       "  - `literal'\n"
       "  - `shell'\n"
       "  - `shell-always'\n"
       "  - `c'\n"
       "  - `escape'\n"
       "  - `locale'\n"
       "  - `clocale'\n" +
           try_help(),
       1},
  });
}

// A file really named -r makes the same word valid both as an option and as an operand, so the
// output tells how it was read.
TEST(OperandsAndOptions, OrderOfWords) {
  fixture_tree tree;
  tree.file("-r");
  tree.file("a");
  tree.file("b");
  // By default options are found even after operands, so b -r a reverses the list of two names.
  // Under POSIXLY_CORRECT the first operand ends the options and -r is listed as a file, sorting
  // first because '-' precedes the letters in the C locale. The word -- ends them in either place.
  // In -rx1 the last layout letter wins, giving one name per line.
  e2e::check_runs(tree, {
      {{"b", "-r", "a"}, "b\na\n", "", 0},
      {{"b", "-r", "a"}, "-r\na\nb\n", "", 0, {"POSIXLY_CORRECT=1"}},
      {{"-r", "b", "a"}, "b\na\n", "", 0, {"POSIXLY_CORRECT=1"}},
      {{"--", "-r", "a"}, "-r\na\n", "", 0},
      {{"a", "--", "-r"}, "-r\na\n", "", 0},
      {{"-Z"}, "", "tarv: invalid option -- 'Z'\n" + try_help(), 1},
      {{"a", "-Z"}, "", "tarv: invalid option -- 'Z'\n" + try_help(), 1},
      {{"--bogus"}, "", "tarv: unrecognized option '--bogus'\n" + try_help(), 1},
      {{"--all=x"}, "", "tarv: option '--all' doesn't allow an argument\n" + try_help(), 1},
      {{"--sort"}, "", "tarv: option '--sort' requires an argument\n" + try_help(), 1},
      {{"--rev", "a", "b"}, "b\na\n", "", 0},
      {{"-rx1", "a", "b"}, "b\na\n", "", 0},
  });
}

// Makes a listing comparable when its order is not fixed. Text after the last newline is dropped,
// so an unterminated last line would be missing from the result, while an empty line counts as an
// entry.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(HiddenEntries, AllAgainstAlmostAll) {
  fixture_tree tree;
  tree.dir("d");
  tree.file("d/.h");
  tree.file("d/v");
  // The later of -a and -A decides; they do not add up. After -a -A the entries . and .. are gone
  // again.
  e2e::check_runs(tree, {
      {{"d"}, "v\n", "", 0},
      {{"-a", "d"}, ".\n..\n.h\nv\n", "", 0},
      {{"-A", "d"}, ".h\nv\n", "", 0},
      {{"-A", "-a", "d"}, ".\n..\n.h\nv\n", "", 0},
      {{"-a", "-A", "d"}, ".h\nv\n", "", 0},
  });
  // -f lists in directory order, so only the set of names is fixed.
  run_result unsorted = tree.run({"-f", "d"});
  EXPECT_EQ(sorted_lines(unsorted.out), (std::vector<std::string>{".", "..", ".h", "v"}));
  EXPECT_EQ(unsorted.status, 0);
  run_result unsorted_long = tree.run({"-f", "-l", "d"});
  // Searching backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(unsorted_long.out.rfind("total ", 0), 0u) << unsorted_long.out;
  // The total line and the four entries ., .., .h and v.
  EXPECT_EQ(sorted_lines(unsorted_long.out).size(), 5u) << unsorted_long.out;
}

TEST(Quoting, StylesAndMarkedCharacters) {
  fixture_tree tree;
  // Each name has one character that some style or indicator treats specially: a space, the mark
  // of an executable and an equals sign. The two directories do the same for headers, with a space
  // in one and a colon in the other.
  tree.file("a b");
  tree.file("s*t");
  tree.file("x=y");
  tree.dir("d e");
  tree.file("d e/f g");
  tree.dir("h:i");
  tree.file("h:i/j:k");
  // Escape style protects a character that the chosen indicators use as a mark: -F covers both *
  // and =, -p leaves out *, and without -b neither is escaped. QUOTING_STYLE is matched without
  // regard to case but must be a full word, so "sh" is dropped silently like any unknown word, and
  // an option such as -N overrides it.
  e2e::check_runs(tree, {
      {{"-b", "a b", "s*t", "x=y"}, "a\\ b\ns*t\nx=y\n", "", 0},
      {{"-bF", "a b", "s*t", "x=y"}, "a\\ b\ns\\*t\nx\\=y\n", "", 0},
      {{"-bp", "a b", "s*t", "x=y"}, "a\\ b\ns*t\nx\\=y\n", "", 0},
      {{"-F", "a b", "s*t", "x=y"}, "a b\ns*t\nx=y\n", "", 0},
      {{"a b"}, "a\\ b\n", "", 0, {"QUOTING_STYLE=escape"}},
      {{"a b"}, "\"a b\"\n", "", 0, {"QUOTING_STYLE=C"}},
      {{"a b"}, "'a b'\n", "", 0, {"QUOTING_STYLE=Shell"}},
      {{"a b"}, "a b\n", "", 0, {"QUOTING_STYLE=sh"}},
      {{"a b"}, "a b\n", "", 0, {"QUOTING_STYLE=unknown"}},
      {{"-N", "a b"}, "a b\n", "", 0, {"QUOTING_STYLE=c"}},
      {{"-Q", "a b"}, "\"a b\"\n", "", 0},
      {{"--quoting-style=shell-always", "s*t"}, "'s*t'\n", "", 0},
      {{"--quoting-style=c", "a b"}, "\"a b\"\n", "", 0},
      // Headers escape the colon but never the space.
      {{"-b", "d e", "h:i"}, "d e:\nf\\ g\n\nh\\:i:\nj:k\n", "", 0},
      {{"d e", "h:i"}, "d e:\nf g\n\nh:i:\nj:k\n", "", 0},
  });
}

// Runs tarv with standard output on a pseudo-terminal of the given width;
// returns false when no pseudo-terminal can be had.
bool run_on_terminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     unsigned short columns, const std::string& cwd, run_result* result) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. The
  // other side can be opened only after grantpt and unlockpt have succeeded.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  // Set before the fork, so the program finds the width in place however early it asks.
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = columns;
  if (ioctl(master, TIOCSWINSZ, &size) != 0) return false;
  // Copied at once, because ptsname returns a static buffer that a later call may overwrite.
  std::string slave_name = ptsname(master);
  // Diagnostics get a pipe of their own, so they are not mixed into the terminal's output and can
  // be compared separately.
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return false;

  std::vector<std::string> words = {"tarv"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment = {"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), env.begin(), env.end());
  // These hold pointers into the strings of words and environment, so both vectors must be
  // complete before the pointers are taken: a later insertion could move the strings. The null
  // pointers end the arrays, as execve requires.
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A new session has no controlling terminal and detaches the child from the one the tests were
    // started on.
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    // The child leaves through _exit, so it neither runs the test process's exit handlers nor
    // flushes its copied output buffers. Status 126 means the setup failed, 127 that the program
    // could not be started.
    if (slave < 0) _exit(126);
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);  // no newline translation
    tcsetattr(slave, TCSANOW, &mode);
    // Standard output alone is the terminal; standard input stays as inherited. Once duplicated,
    // the original descriptors are closed so that the program starts without them.
    dup2(slave, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(slave);
    close(master);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(TARV_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held this end open, reading the pipe would never reach end of file.
  close(err_pipe[1]);
  char buffer[4096];
  // The terminal's output ends with EIO once the child's side is closed.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) result->out.append(buffer, static_cast<size_t>(n));
  // Read after the terminal is finished; until then the messages wait in the pipe.
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
    result->err.append(buffer, static_cast<size_t>(n));
  close(err_pipe[0]);
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal becomes 128 plus its number, as shells report it: signal 11 gives 139. Such
  // a result cannot pass for status 0.
  result->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

TEST_F(WidthTest, TheTerminalWinsOverColumns) {
  struct terminal_case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;
  };
  const std::string esc = "\x1b";
  // An eleventh file would upset the comma lists, so the rows that list the directory leave it out
  // with -I; the other rows name their operand.
  tree.file("ctl\x01");
  // The terminal is 100 columns wide, so nine names fit whether COLUMNS says 200 or 50. An
  // explicit -w 120 still beats the terminal and puts all ten on one line.
  const terminal_case cases[] = {
      {{"-m", "-I", "ctl*"}, {"COLUMNS=200"}, commas({9, 1})},
      {{"-m", "-I", "ctl*"}, {"COLUMNS=50"}, commas({9, 1})},
      {{"-m", "-I", "ctl*", "-w", "120"}, {}, commas({10})},
      // On a terminal control characters are hidden and auto colors are on.
      {{"-1", "ctl\x01"}, {}, "ctl?\n"},
      {{"-1", "--show-control-chars", "ctl\x01"}, {}, "ctl\x01\n"},
      {{"-1", "--color=auto", "name_0001"},
       {},
       esc + "[0m" + esc + "[0mname_0001" + esc + "[0m\n" + esc + "[m"},
  };
  for (const terminal_case& c : cases) {
    // A new result for every case, because run_on_terminal appends to its strings.
    run_result result;
    if (!run_on_terminal(c.args, c.env, 100, tree.root(), &result))
      GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(result.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

}  // namespace
