/*
 * Runs parse_command_line on made-up command lines and environments and checks the global settings
 * it leaves behind. The tests go through decode, which resets the globals, sets the variables,
 * parses with standard output redirected and clears the variables again; decode_warnings wraps it
 * to capture standard error too. Because settings is global, expectations about one decoding must
 * come before the next decode call. Command lines that end the program run under EXPECT_EXIT, in a
 * child process, so the test run itself goes on.
 */
#include "driver/options.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/directory.h"
#include "support/quote.h"

namespace {

using environment = std::vector<std::pair<std::string, std::string>>;

// Cleared before and after a decoding, so that neither the environment of the test run nor an
// earlier case leaks in. A variable that a test sets must be listed here, or it stays set for the
// tests that follow.
const char* const decoded_variables[] = {"COLUMNS",         "TABSIZE",        "QUOTING_STYLE",
                                         "POSIXLY_CORRECT", "TARV_BLOCK_SIZE", "BLOCK_SIZE"};

// The settings and the first operand's index after one decoding, from a
// fresh start, with standard output on /dev/null (no terminal) while
// decoding, so that the terminal of the test run has no say.
struct decoded {
  // Counts from the program name at 0, while argv_after leaves that name out: the first operand is
  // argv_after[first_operand - 1].
  int first_operand;
  std::vector<std::string> argv_after;
};

// Like a process's own argv, the words outlive the decoding: the ignore
// patterns point into them.
std::list<std::vector<std::string>> kept_words;

decoded decode(std::vector<std::string> words, const environment& env = {}) {
  // Growing a list does not move its elements, so args stays valid and so do the words of earlier
  // decodings.
  std::vector<std::string>& args = kept_words.emplace_back(std::move(words));
  for (const char* name : decoded_variables) unsetenv(name);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  settings = listing_settings{};
  global_quote_options = quote_options{style_literal, {}};
  // In glibc, 0 rather than 1 makes getopt start over completely: it drops its scanning state and
  // looks at POSIXLY_CORRECT again, which differs between cases.
  optind = 0;
  // Diagnostics name the program as tarv itself would be named.
  program_invocation_name = const_cast<char*>("tarv");

  // The program name goes in before the pointers are taken: an insertion may move the strings, and
  // short ones hold their characters inside themselves, so earlier data() pointers would dangle.
  args.insert(args.begin(), "tarv");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Text still buffered belongs to the real standard output; without this flush it would end up in
  // /dev/null. The flush after parsing does the reverse and keeps the parser's output off the real
  // one.
  fflush(stdout);
  int saved_stdout = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  int first = parse_command_line(static_cast<int>(args.size()), argv.data());
  fflush(stdout);
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);

  for (const char* name : decoded_variables) unsetenv(name);
  decoded result{first, {}};
  // Read from argv rather than args, since getopt reorders the pointers in argv and leaves the
  // strings in args where they were.
  for (size_t i = 1; i < args.size(); i++) result.argv_after.push_back(argv[i]);
  return result;
}

// Decodes and returns what the decoding wrote to standard error.
std::string decode_warnings(const std::vector<std::string>& args, const environment& env) {
  testing::internal::CaptureStderr();
  decode(args, env);
  return testing::internal::GetCapturedStderr();
}

// extra_chars is a bit set with 32 characters to a word: ':' is 58, so it is bit 26 of word 1.
// Going through unsigned char keeps bytes above 127 from giving a negative index.
bool is_marked(const quote_options* options, char c) {
  auto byte = static_cast<unsigned char>(c);
  return (options->extra_chars[byte / 32] >> (byte % 32)) & 1;
}

// The characters come out in byte order, so expected strings must be written that way too: " *=@|"
// is 32, 42, 61, 64, 124.
std::string marked_chars(const quote_options* options) {
  std::string marked;
  for (int c = 1; c < 256; c++)
    if (is_marked(options, static_cast<char>(c))) marked += static_cast<char>(c);
  return marked;
}

// With no words, argv holds just the program name, so the first operand's index 1 equals the
// argument count.
TEST(ParseCommandLine, DefaultsWithoutATerminal) {
  decoded result = decode({});
  EXPECT_EQ(result.first_operand, 1);
  EXPECT_EQ(settings.layout, layout_single_column);
  EXPECT_FALSE(settings.hide_control_chars);
  EXPECT_EQ(settings.line_width, 80);
  EXPECT_EQ(settings.tab_size, 8);
  EXPECT_EQ(settings.sort_key, order_name);
  EXPECT_EQ(settings.shown_time, stamp_modify);
  EXPECT_EQ(settings.marks, marks_none);
  EXPECT_FALSE(settings.use_color);
  EXPECT_EQ(quote_style_of(settings.name_quoting), style_literal);
  EXPECT_EQ(settings.stamp_formats[0], nullptr);
  EXPECT_EQ(settings.stamp_formats[1], nullptr);
}

struct width_case {
  const char* columns;
  int width;
  bool warns;
};

TEST(ParseCommandLine, ColumnsVariable) {
  // Text after the number is dropped, and an empty value counts as unset, without a warning. 0x50
  // and 0120 are both 80 in C notation; read as decimal they would give 0, with a warning, and
  // 120. Zero, negative, non-numeric and too large values warn and leave the default of 80.
  const width_case cases[] = {
      {"120", 120, false}, {"120abc", 120, false}, {"0x50", 80, false}, {"0120", 80, false},
      {"", 80, false},     {"0", 80, true},        {"-5", 80, true},    {"wide", 80, true},
      {"99999999999", 80, true},
  };
  for (const width_case& c : cases) {
    std::string err = decode_warnings({}, {{"COLUMNS", c.columns}});
    EXPECT_EQ(settings.line_width, c.width) << "COLUMNS=" << c.columns;
    std::string expected =
        c.warns ? std::string("tarv: ignoring invalid width in environment variable COLUMNS: ") +
                      c.columns + "\n"
                : "";
    EXPECT_EQ(err, expected) << "COLUMNS=" << c.columns;
  }
}

TEST(ParseCommandLine, TabsizeVariable) {
  struct tab_case {
    environment env;
    int tab_size;
    const char* warning;
  };
  // Unlike a width, a tab size of 0 is valid, and an empty value warns. POSIXLY_CORRECT, even when
  // empty, makes TABSIZE ignored altogether: the size stays 8 and the bad value in the last row
  // draws no warning.
  const tab_case cases[] = {
      {{{"TABSIZE", "0"}}, 0, ""},
      {{{"TABSIZE", "4"}}, 4, ""},
      {{{"TABSIZE", "0x10"}}, 16, ""},
      {{{"TABSIZE", ""}}, 8,
       "tarv: ignoring invalid tab size in environment variable TABSIZE: \n"},
      {{{"TABSIZE", "-1"}}, 8,
       "tarv: ignoring invalid tab size in environment variable TABSIZE: -1\n"},
      {{{"TABSIZE", "4"}, {"POSIXLY_CORRECT", "1"}}, 8, ""},
      {{{"TABSIZE", ""}, {"POSIXLY_CORRECT", ""}}, 8, ""},
  };
  for (const tab_case& c : cases) {
    std::string err = decode_warnings({}, c.env);
    // The label takes the first variable of the row, so TABSIZE has to stand first in env.
    EXPECT_EQ(settings.tab_size, c.tab_size) << "TABSIZE=" << c.env[0].second;
    EXPECT_EQ(err, c.warning) << "TABSIZE=" << c.env[0].second;
  }
}

TEST(ParseCommandLine, WidthAndTabSizeOptions) {
  // Option values follow C notation as well: 010 is octal for 8, and 0x20 below is 32, which wins
  // over COLUMNS.
  decode({"-w", "010"});
  EXPECT_EQ(settings.line_width, 8);
  decode({"--width=0x20"}, {{"COLUMNS", "100"}});
  EXPECT_EQ(settings.line_width, 32);
  decode({"-w1"});
  EXPECT_EQ(settings.line_width, 1);
  decode({"-T", "0"}, {{"TABSIZE", "3"}});
  EXPECT_EQ(settings.tab_size, 0);
  decode({"--tabsize", "12x"});
  EXPECT_EQ(settings.tab_size, 12);
}

// Values that merely warn when they come from the environment end the program when given as
// options. The patterns are anchored at both ends, so any further output on standard error fails
// the test.
TEST(ParseCommandLineDeathTest, InvalidWidthOrTabSizeEnds) {
  EXPECT_EXIT(decode({"-w", "0"}), testing::ExitedWithCode(1), "^tarv: invalid line width: 0\n$");
  EXPECT_EXIT(decode({"-w", "x"}), testing::ExitedWithCode(1), "^tarv: invalid line width: x\n$");
  EXPECT_EXIT(decode({"-T", "-1"}), testing::ExitedWithCode(1), "^tarv: invalid tab size: -1\n$");
  EXPECT_EXIT(decode({"--tabsize="}), testing::ExitedWithCode(1), "^tarv: invalid tab size: \n$");
}

TEST(ParseCommandLine, ColorAgainstTabSize) {
  // Turning colors on sets the tab size to 0, and options act from left to right: a -T before
  // --color is overridden, while one after it holds.
  decode({"-T", "4", "--color=always"});
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(settings.tab_size, 0);
  decode({"--color=always", "-T", "4"});
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(settings.tab_size, 4);
  // Turning colors off again does not bring the earlier tab size back.
  decode({"--color=always", "--color=never"});
  EXPECT_FALSE(settings.use_color);
  EXPECT_EQ(settings.tab_size, 0);
  decode({"--color"});
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(settings.tab_size, 0);
  // Standard output is no terminal during decoding, so auto means no colors here, and the tab size
  // from the environment survives.
  decode({"--color=auto"}, {{"TABSIZE", "5"}});
  EXPECT_FALSE(settings.use_color);
  EXPECT_EQ(settings.tab_size, 5);
  decode({"--color=always", "-f"});
  EXPECT_FALSE(settings.use_color);
}

// getopt takes an optional argument only when it is joined with "=", so "never" is an operand here
// and --color stands without an argument.
TEST(ParseCommandLine, ColorArgumentOnlyAttached) {
  decoded result = decode({"--color", "never"});
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(result.first_operand, 2);
  EXPECT_EQ(result.argv_after[1], "never");
}

struct time_sort_case {
  std::vector<std::string> args;
  listing_layout layout;
  time_stamp shown;
  sort_order key;
};

TEST(ParseCommandLine, TimeStampsAndTheAutomaticTimeSort) {
  // Choosing a time stamp with -u or -c also sorts by time, unless the layout is long or a sort
  // option is given. The long layout counts wherever it stands, as in "-uc", "-l", and -o counts
  // as long too. Of -u and -c, the later one picks the stamp.
  const time_sort_case cases[] = {
      {{"-u"}, layout_single_column, stamp_access, order_time},
      {{"-c"}, layout_single_column, stamp_change, order_time},
      {{"-lu"}, layout_long, stamp_access, order_name},
      {{"-ltu"}, layout_long, stamp_access, order_time},
      {{"-uU"}, layout_single_column, stamp_access, order_none},
      {{"-uS"}, layout_single_column, stamp_access, order_size},
      {{"-t"}, layout_single_column, stamp_modify, order_time},
      {{"-cu"}, layout_single_column, stamp_access, order_time},
      {{"-uc", "-l"}, layout_long, stamp_change, order_name},
      {{"-o", "-u"}, layout_long, stamp_access, order_name},
  };
  for (const time_sort_case& c : cases) {
    decode(c.args);
    EXPECT_EQ(settings.layout, c.layout) << c.args[0];
    EXPECT_EQ(settings.shown_time, c.shown) << c.args[0];
    EXPECT_EQ(settings.sort_key, c.key) << c.args[0];
  }
}

TEST(ParseCommandLine, UnsortedListingAgainstLongLayout) {
  // A later -f takes back both the long layout and the block counts. The stamp formats stay null
  // because the final layout is not long.
  decode({"-l", "-s", "-f"});
  EXPECT_EQ(settings.layout, layout_single_column);
  EXPECT_EQ(settings.sort_key, order_none);
  EXPECT_TRUE(settings.show_all);
  EXPECT_TRUE(settings.show_hidden);
  EXPECT_FALSE(settings.show_blocks);
  EXPECT_EQ(settings.stamp_formats[0], nullptr);

  // In the other order -l restores the long layout, but the listing stays unsorted.
  decode({"-f", "-l"});
  EXPECT_EQ(settings.layout, layout_long);
  EXPECT_EQ(settings.sort_key, order_none);
  EXPECT_TRUE(settings.show_all);

  // Of the layouts, across is left alone by -f. In "-fu" the -f counts as a sort choice, so -u
  // does not bring in the time sort.
  decode({"-x", "-f"});
  EXPECT_EQ(settings.layout, layout_across);
  decode({"-fu"});
  EXPECT_EQ(settings.sort_key, order_none);
}

TEST(ParseCommandLine, LayoutOptions) {
  const std::pair<const char*, listing_layout> cases[] = {
      {"-l", layout_long},   {"-m", layout_commas},         {"-x", layout_across},
      {"-C", layout_vertical}, {"-1", layout_single_column}, {"-o", layout_long},
  };
  for (const auto& [option, layout] : cases) {
    decode({option});
    EXPECT_EQ(settings.layout, layout) << option;
  }
  // -o is the long layout without the group, the same result as -lG.
  decode({"-o"});
  EXPECT_TRUE(settings.omit_group);
  decode({"-l"});
  EXPECT_FALSE(settings.omit_group);
  decode({"-lG"});
  EXPECT_TRUE(settings.omit_group);
}

TEST(ParseCommandLine, HiddenEntries) {
  // The later option decides show_all, while show_hidden is set either way.
  decode({"-a", "-A"});
  EXPECT_FALSE(settings.show_all);
  EXPECT_TRUE(settings.show_hidden);
  decode({"-A", "-a"});
  EXPECT_TRUE(settings.show_all);
  EXPECT_TRUE(settings.show_hidden);
}

TEST(ParseCommandLine, FullTimeOnlySetsItsFlag) {
  decode({"--full-time"});
  EXPECT_TRUE(settings.full_time);
  EXPECT_EQ(settings.layout, layout_single_column);
  EXPECT_EQ(settings.stamp_formats[0], nullptr);

  // The formats are filled in for the long layout alone. With --full-time both slots hold the same
  // format; otherwise slot 0 shows the year and slot 1 the time of day. The two spaces before %Y
  // keep the widths equal: "  2020" and " 10:20" are both six characters.
  decode({"-l", "--full-time"});
  EXPECT_STREQ(settings.stamp_formats[0], "%a %b %d %H:%M:%S %Y");
  EXPECT_STREQ(settings.stamp_formats[1], "%a %b %d %H:%M:%S %Y");

  decode({"-l"});
  EXPECT_FALSE(settings.full_time);
  EXPECT_STREQ(settings.stamp_formats[0], "%b %e  %Y");
  EXPECT_STREQ(settings.stamp_formats[1], "%b %e %H:%M");
}

TEST(ParseCommandLine, PlainFlags) {
  decode({"-d", "-D", "-e", "-g", "-i", "-L", "-n", "-q", "-r", "-R", "-s"});
  EXPECT_TRUE(settings.dirs_as_files);
  EXPECT_TRUE(settings.zotan_mode);
  EXPECT_TRUE(settings.full_owner_names);
  EXPECT_TRUE(settings.show_inode);
  EXPECT_TRUE(settings.dereference);
  EXPECT_TRUE(settings.ids_as_numbers);
  EXPECT_TRUE(settings.hide_control_chars);
  EXPECT_TRUE(settings.reverse_order);
  EXPECT_TRUE(settings.recursive);
  EXPECT_TRUE(settings.show_blocks);
  // The later option wins, so the control characters are shown again.
  decode({"-q", "--show-control-chars"});
  EXPECT_FALSE(settings.hide_control_chars);
}

TEST(ParseCommandLine, SortOptions) {
  const std::pair<const char*, sort_order> cases[] = {
      {"-S", order_size}, {"-t", order_time},      {"-U", order_none},
      {"-X", order_extension}, {"-v", order_version},
  };
  for (const auto& [option, key] : cases) {
    decode({option});
    EXPECT_EQ(settings.sort_key, key) << option;
  }
}

TEST(ParseCommandLine, BlockSizeOptions) {
  // -h and -H store their base negated, so the sign tells -h from the plain 1024 of -k.
  decode({"-h"});
  EXPECT_EQ(settings.listing_block_size, -1024);
  decode({"-H"});
  EXPECT_EQ(settings.listing_block_size, -1000);
  // -k holds against POSIXLY_CORRECT, which by itself gives 512.
  decode({"-k"}, {{"POSIXLY_CORRECT", "1"}});
  EXPECT_EQ(settings.listing_block_size, 1024);
  decode({}, {{"POSIXLY_CORRECT", "1"}});
  EXPECT_EQ(settings.listing_block_size, 512);
  // The suffix k multiplies by 1024, so 4k is 4096.
  decode({"--block-size=4k"});
  EXPECT_EQ(settings.listing_block_size, 4096);
  decode({}, {{"TARV_BLOCK_SIZE", "2048"}});
  EXPECT_EQ(settings.listing_block_size, 2048);
  decode({"-h"}, {{"TARV_BLOCK_SIZE", "2048"}});
  EXPECT_EQ(settings.listing_block_size, -1024);
}

TEST(ParseCommandLine, QuotingStyleSources) {
  // The variable's value is matched without regard to case and may be shortened. An exact name
  // wins over longer ones, so "Shell" is not confused with shell-always, but "sh" fits both and is
  // ignored like an unknown word, without a warning.
  const std::pair<environment, quoting_style> env_cases[] = {
      {{{"QUOTING_STYLE", "C"}}, style_c},
      {{{"QUOTING_STYLE", "Shell"}}, style_shell},
      {{{"QUOTING_STYLE", "esc"}}, style_escape},
      {{{"QUOTING_STYLE", "sh"}}, style_literal},
      {{{"QUOTING_STYLE", "nothing"}}, style_literal},
  };
  for (const auto& [env, style] : env_cases) {
    std::string err = decode_warnings({}, env);
    EXPECT_EQ(quote_style_of(settings.name_quoting), style) << env[0].second;
    EXPECT_EQ(err, "") << env[0].second;
  }
  const std::pair<std::vector<std::string>, quoting_style> option_cases[] = {
      {{"-b"}, style_escape},
      {{"-Q"}, style_c},
      {{"-Q", "-N"}, style_literal},
      {{"--quoting-style=shell-always"}, style_shell_always},
      {{"--quoting-style=c"}, style_c},
      {{"--quoting-style=cl"}, style_clocale},
  };
  for (const auto& [args, style] : option_cases) {
    // The variable is set in all these cases to show that options override it, for names and
    // headers alike.
    decode(args, {{"QUOTING_STYLE", "escape"}});
    EXPECT_EQ(quote_style_of(settings.name_quoting), style) << args[0];
    EXPECT_EQ(quote_style_of(settings.header_quoting), style) << args[0];
  }
}

TEST(ParseCommandLine, MarkedCharactersOfNamesAndHeaders) {
  struct mark_case {
    std::vector<std::string> args;
    environment env;
    const char* name_marks;
  };
  // The escape style marks the space, whether it comes from -b or the variable. -F adds the four
  // indicator characters, -p leaves out "*", and a later --indicator-style=none removes them
  // again. Headers mark ":" in every row.
  const mark_case cases[] = {
      {{}, {}, ""},
      {{"-b"}, {}, " "},
      {{}, {{"QUOTING_STYLE", "escape"}}, " "},
      {{"-Q"}, {}, ""},
      {{"-F"}, {}, "*=@|"},
      {{"-p"}, {}, "=@|"},
      {{"-b", "--indicator-style=classify"}, {}, " *=@|"},
      {{"-F", "--indicator-style=none"}, {}, ""},
  };
  for (const mark_case& c : cases) {
    decode(c.args, c.env);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(marked_chars(settings.name_quoting), c.name_marks) << label;
    EXPECT_EQ(marked_chars(settings.header_quoting), ":") << label;
  }
}

TEST(ParseCommandLine, KeywordArguments) {
  // A keyword may be shortened as long as its meaning stays clear: "h" fits just horizontal,
  // another name for across.
  decode({"--format=h"});
  EXPECT_EQ(settings.layout, layout_across);
  decode({"--format", "single-column"});
  EXPECT_EQ(settings.layout, layout_single_column);
  decode({"--format=verbose"});
  EXPECT_EQ(settings.layout, layout_long);
  decode({"--time=a"});
  EXPECT_EQ(settings.shown_time, stamp_access);
  // --time brings in the automatic time sort just as -c does.
  decode({"--time=status"});
  EXPECT_EQ(settings.shown_time, stamp_change);
  EXPECT_EQ(settings.sort_key, order_time);
  decode({"--sort=ext"});
  EXPECT_EQ(settings.sort_key, order_extension);
  decode({"-u", "--sort=none"});
  EXPECT_EQ(settings.sort_key, order_none);
  decode({"--color=n"});
  EXPECT_FALSE(settings.use_color);
  decode({"--color=if"});
  EXPECT_FALSE(settings.use_color);
  decode({"--color=y"});
  EXPECT_TRUE(settings.use_color);
  decode({"--indicator-style=file-type"});
  EXPECT_EQ(settings.marks, marks_file_type);
}

TEST(ParseCommandLineDeathTest, BadKeywordsEndWithTheTryHelpLine) {
  // "v" begins both verbose and vertical, which are different layouts. Keywords with the same
  // meaning share a line in the list.
  EXPECT_EXIT(decode({"--format=v"}), testing::ExitedWithCode(1),
              "^tarv: ambiguous argument `v' for `--format'\n"
              "Valid arguments are:\n"
              "  - `verbose', `long'\n"
              "  - `commas'\n"
              "  - `horizontal', `across'\n"
              "  - `vertical'\n"
              "  - `single-column'\n"
              "Try `tarv --help' for more information.\n$");
  EXPECT_EXIT(decode({"--sort=name"}), testing::ExitedWithCode(1),
              "^tarv: invalid argument `name' for `--sort'\n");
  // An empty argument is a prefix of every keyword, so it is ambiguous rather than invalid.
  EXPECT_EXIT(decode({"--color="}), testing::ExitedWithCode(1),
              "^tarv: ambiguous argument `' for `--color'\n");
  // Keywords of options are case-sensitive, unlike the value of QUOTING_STYLE.
  EXPECT_EXIT(decode({"--sort=Time"}), testing::ExitedWithCode(1),
              "^tarv: invalid argument `Time' for `--sort'\n");
}

TEST(ParseCommandLine, SkipPatterns) {
  decode({"-B", "-I", "*.o"});
  std::vector<std::string> globs;
  for (skip_pattern* p = settings.skip_patterns; p; p = p->next) globs.push_back(p->glob);
  // The list runs from the newest pattern to the oldest: the one from -I, given last, stands
  // before the two that -B adds.
  EXPECT_EQ(globs, (std::vector<std::string>{"*.o", ".*~", "*~"}));
  decode({});
  EXPECT_EQ(settings.skip_patterns, nullptr);
}

TEST(ParseCommandLine, OperandsAndOptionOrder) {
  // getopt moves options ahead of operands, so "b -r a" becomes "-r b a" and the operands start at
  // 2.
  decoded result = decode({"b", "-r", "a"});
  EXPECT_TRUE(settings.reverse_order);
  EXPECT_EQ(result.first_operand, 2);
  EXPECT_EQ(result.argv_after, (std::vector<std::string>{"-r", "b", "a"}));

  // "--" ends the options and is itself skipped, so "-r" is the operand at index 2.
  result = decode({"--", "-r", "a"});
  EXPECT_FALSE(settings.reverse_order);
  EXPECT_EQ(result.first_operand, 2);

  // With POSIXLY_CORRECT reading stops at the first operand, so nothing is moved and the later -r
  // has no effect.
  result = decode({"b", "-r", "a"}, {{"POSIXLY_CORRECT", "1"}});
  EXPECT_FALSE(settings.reverse_order);
  EXPECT_EQ(result.first_operand, 1);
}

}  // namespace
