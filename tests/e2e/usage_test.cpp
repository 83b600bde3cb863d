// The usage text, the try-help line and the version block, end to end.
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::expected_run;
using e2e::run_options;
using e2e::run_result;

// The whole usage text after its first line, as --help must write it.
const char usage_body[] = R"(List information about the FILEs (the current directory by default).
Sort entries alphabetically if none of -cftuSUX nor --sort.

  -a, --all                  do not hide entries starting with .
  -A, --almost-all           do not list implied . and ..
  -b, --escape               print octal escapes for nongraphic characters
      --block-size=SIZE      use SIZE-byte blocks
  -B, --ignore-backups       do not list implied entries ending with ~
  -c                         with -lt: sort by, and show, ctime (time of last
                               modification of file status information)
                               with -l: show ctime and sort by name
                               otherwise: sort by ctime
  -C                         list entries by columns
      --color[=WHEN]         control whether color is used to distinguish file
                               types.  WHEN may be `never', `always', or `auto'
  -d, --directory            list directory entries instead of contents
  -D, --zotan                generate output designed for Korrin' zotan mode
  -e, --longname             display full username and group name
  -f                         do not sort, enable -aU, disable -lst
  -F, --classify             append indicator (one of */=@|) to entries
      --format=WORD          across -x, commas -m, horizontal -x, long -l,
                               single-column -1, verbose -l, vertical -C
      --full-time            list both full date and full time
  -g                         (ignored)
  -G, --no-group             inhibit display of group information
  -h, --human-readable  print sizes in human readable format (e.g., 1K 234M 2G)
  -H, --si                   likewise, but use powers of 1000 not 1024
      --indicator-style=WORD append indicator with style WORD to entry names:
                               none (default), classify (-F), file-type (-p)
  -i, --inode                print index number of each file
  -I, --ignore=PATTERN       do not list implied entries matching shell PATTERN
  -k, --kilobytes            like --block-size=1024
  -l                         use a long listing format
  -L, --dereference          list entries pointed to by symbolic links
  -m                         fill width with a comma separated list of entries
  -n, --numeric-uid-gid      list numeric UIDs and GIDs instead of names
  -N, --literal              print raw entry names (don't treat e.g. control
                               characters specially)
  -o                         use long listing format without group info
  -p, --file-type            append indicator (one of /=@|) to entries
  -q, --hide-control-chars   print ? instead of non graphic characters
      --show-control-chars   show non graphic characters as-is (default
                             unless program is `tarv' and output is a terminal)
  -Q, --quote-name           enclose entry names in double quotes
      --quoting-style=WORD   use quoting style WORD for entry names:
                               literal, locale, shell, shell-always, c, escape
  -r, --reverse              reverse order while sorting
  -R, --recursive            list subdirectories recursively
  -s, --size                 print size of each file, in blocks
  -S                         sort by file size
      --sort=WORD            extension -X, none -U, size -S, time -t,
                               version -v
                             status -c, time -t, atime -u, access -u, use -u
      --time=WORD            show time as WORD instead of modification time:
                               atime, access, use, ctime or status; use
                               specified time as sort key if --sort=time
  -t                         sort by modification time
  -T, --tabsize=COLS         assume tab stops at each COLS instead of 8
  -u                         with -lt: sort by, and show, access time
                               with -l: show access time and sort by name
                               otherwise: sort by access time
  -U                         do not sort; list entries in directory order
  -v                         sort by version
  -w, --width=COLS           assume screen width instead of current value
  -x                         list entries by lines instead of by columns
  -X                         sort alphabetically by entry extension
  -1                         list one file per line
      --help                 display this help and exit
      --version              output version information and exit

By default, color is not used to distinguish types of files.  That is
equivalent to using --color=none.  Using the --color option without the
optional WHEN argument is equivalent to using --color=always.  With
--color=auto, color codes are output only if standard output is connected
to a terminal (tty).

Report bugs to <)" TARV_BUG_ADDRESS R"(>.
)";

// The program name appears in the first line alone, so the rest can stay a constant. A name given
// as a path must be passed here exactly as the program was called.
std::string usage_text(const std::string& program) {
  return "Usage: " + program + " [OPTION]... [FILE]...\n" + usage_body;
}

// Takes the name as an argument because one test calls the program through a path, and the hint
// repeats that path.
std::string try_help(const std::string& program) {
  return "Try `" + program + " --help' for more information.\n";
}

// Splits at newlines and keeps empty lines, which separate the parts of the usage text. Anything
// after the last newline is dropped, so a missing final newline is caught by the exact comparison
// and not here.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Compares every byte, so any change to the program's help needs the same change in usage_body,
// down to spaces and the final newline.
TEST(Usage, HelpWritesTheUsageTextExactly) {
  run_result result = e2e::run_tarv({"--help"});
  EXPECT_EQ(result.out, usage_text("tarv"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// The column rule itself, independently of the text above: option lines
// put their description at the 30th character, continuation lines at the
// 32nd, with the three agreed exceptions.
TEST(Usage, OptionLinesFollowTheColumnRule) {
  // Takes the lines from the program and not from usage_body, so a misaligned line copied into
  // both places is still found.
  std::vector<std::string> lines = lines_of(e2e::run_tarv({"--help"}).out);
  int option_lines = 0;
  for (const std::string& line : lines) {
    // Prose, headings and empty lines do not begin with two spaces and have no column to check.
    if (line.rfind("  ", 0) != 0) continue;
    SCOPED_TRACE(line);
    if (line.rfind("  -h, --human-readable", 0) == 0) {
      // The option part of this line is 22 characters long, so its description follows after two
      // spaces, at index 24 where the others have 29.
      EXPECT_EQ(line.substr(22, 3), "  p");
    } else if (line[2] == '-' || line.rfind("      --", 0) == 0) {
      option_lines++;
      // Ends the test on a line that is too short, before the fixed positions below are read.
      ASSERT_GT(line.size(), 29u);
      EXPECT_NE(line[29], ' ');
      // Together the two checks fix the start: a description beginning earlier would put a letter
      // at index 28, unless a word happened to end there.
      EXPECT_EQ(line[28], ' ');
    } else if (line.find("unless program is") != std::string::npos ||
               line.find("status -c, time -t") != std::string::npos) {
      EXPECT_EQ(line.find_first_not_of(' '), 29u);
    } else {
      EXPECT_EQ(line.find_first_not_of(' '), 31u);
    }
  }
  // Guards against a loop that checks nothing: empty output, or option lines no longer recognized,
  // would otherwise pass. Adding or removing an option changes this number.
  EXPECT_EQ(option_lines, 50);  // every entry but -h
}

TEST(Usage, HelpIsActedOnWhereItIsMet) {
  e2e::fixture_tree tree;
  // Options are handled from left to right and the first that ends the run decides. With --help
  // first, the unknown -Z after it is never reported; with -Z first, the run fails and no help is
  // written. Operands are not looked at, so no-such-file brings no error. The abbreviation --he is
  // enough because no other long option begins that way.
  e2e::check_runs(tree, {
      {{"-l", "--help", "no-such-file"}, usage_text("tarv"), "", 0},
      {{"--help", "-Z"}, usage_text("tarv"), "", 0},
      {{"--he"}, usage_text("tarv"), "", 0},
      {{"-Z", "--help"}, "", "tarv: invalid option -- 'Z'\n" + try_help("tarv"), 1},
      {{"--format=long", "--help"}, usage_text("tarv"), "", 0},
      {{"--format=bogus", "--help"}, "",
       "tarv: invalid argument `bogus' for `--format'\n"
       "Valid arguments are:\n"
       "  - `verbose', `long'\n"
       "  - `commas'\n"
       "  - `horizontal', `across'\n"
       "  - `vertical'\n"
       "  - `single-column'\n" +
           try_help("tarv"),
       1},
  });
}

TEST(Usage, ThroughAPathTheProgramNameIsThatPath) {
  run_options options;
  // The path is deliberately roundabout: the expected texts keep it unchanged, so a name shortened
  // to its last part or tidied up would fail.
  options.argv0 = "./bin/../tarv";
  run_result help = e2e::run_tarv({"--help"}, options);
  EXPECT_EQ(help.out, usage_text("./bin/../tarv"));
  EXPECT_EQ(help.status, 0);
  run_result bad = e2e::run_tarv({"--bogus"}, options);
  EXPECT_EQ(bad.out, "");
  // The name occurs twice in an error, before the message and inside the hint, and both must be
  // the path.
  EXPECT_EQ(bad.err, "./bin/../tarv: unrecognized option '--bogus'\n" + try_help("./bin/../tarv"));
  EXPECT_EQ(bad.status, 1);
}

TEST(Usage, VersionBlock) {
  // The version, authors and notice come from macros that the build supplies, so a new release
  // does not need an edit here. The leading std::string makes the first + a string concatenation.
  const std::string block = std::string("tarv (Ostra vornel) ") + TARV_VERSION_TEXT + "\n" +
                            "Written by " + TARV_AUTHORS + ".\n\n" + TARV_NOTICE + "\n" +
                            "This is free software; see the source for copying conditions.  "
                            "There is NO\nwarranty; not even for MERCHANTABILITY or FITNESS FOR "
                            "A PARTICULAR PURPOSE.\n";
  e2e::fixture_tree tree;
  // The second row shows that --version, like --help, ends the run before the missing operand is
  // looked up, and that it may be abbreviated.
  e2e::check_runs(tree, {
      {{"--version"}, block, "", 0},
      {{"-l", "--vers", "missing"}, block, "", 0},
  });
}

TEST(Usage, HelpAndVersionReportAWriteError) {
  // Not every system has this device, so without it the test is skipped and not failed.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  run_options options;
  options.stdout_path = "/dev/full";
  // Both options end the run early with status 0 when the text is written; a failed write must
  // still be noticed on that path and turn the status into 1.
  for (const char* option : {"--help", "--version"}) {
    run_result result = e2e::run_tarv({option}, options);
    EXPECT_EQ(result.err, "tarv: write error: No space left on device\n") << option;
    EXPECT_EQ(result.status, 1) << option;
  }
}

}  // namespace
