// The three commands: what mavo and zelt do differently from tarv by
// default, how options and QUOTING_STYLE override that, and that the mode
// lives in the binary, not in its name.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// Runs the three binaries and checks what differs by default: mavo lays names out in columns, zelt
// in long lines, both with escapes. as_command sets the binary and the name it is run under
// separately, and the resulting run_options go to check_runs or tree.run as the last argument. The
// tables show options overriding the environment, and the environment overriding the defaults. The
// last test depends on keeping binary and name apart.
run_options as_command(const char* binary, const char* name) {
  run_options options;
  options.binary = binary;
  options.argv0 = name;
  return options;
}

const run_options mavo = as_command(mavo_binary, "mavo");
const run_options zelt = as_command(zelt_binary, "zelt");

// command is the binary's own name and not argv0: the zelt copy run as ./tarv still prints zelt
// here, while its diagnostics begin with ./tarv.
std::string version_block(const std::string& command) {
  return command + " (Ostra vornel) " + TARV_VERSION_TEXT + "\nWritten by " + TARV_AUTHORS +
         ".\n\n" + TARV_NOTICE +
         "\nThis is free software; see the source for copying conditions.  There is NO\n"
         "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n";
}

// A space, a tab and a control byte: names that each quoting style shows
// differently.
void make_awkward_names(fixture_tree& tree) {
  tree.file("a b");
  tree.file("ctl\001x");
  tree.file("plain");
  tree.file("tab\there");
}

// Must hold the names make_awkward_names creates, in sorted order, since the tables expect the
// same names whether the directory or these operands are listed. In "ctl\001x" the octal escape
// ends after three digits, so x is a character of its own.
const std::vector<std::string> awkward = {"a b", "ctl\001x", "plain", "tab\there"};

std::vector<std::string> with_names(std::vector<std::string> options) {
  options.insert(options.end(), awkward.begin(), awkward.end());
  return options;
}

// Standard output is a pipe here: tarv would list one name per line, as
// is; mavo lists in columns with escapes.
TEST(Commands, MavoListsInColumnsWithEscapes) {
  fixture_tree tree;
  make_awkward_names(tree);
  const std::string escaped_columns = "a\\ b  ctl\\001x\tplain  tab\\there\n";
  const std::string literal_columns = "a b  ctl\001x  plain  tab\there\n";
  const std::string c_columns = "\"a b\"  \"ctl\\001x\"  \"plain\"  \"tab\\there\"\n";
  // -N beats QUOTING_STYLE=c and -b beats QUOTING_STYLE=literal. The shell style quotes the names
  // with a space or a tab but leaves the one with the control byte bare.
  check_runs(tree, {
      {{}, escaped_columns, "", 0},
      {with_names({}), escaped_columns, "", 0},
      {with_names({"-C"}), escaped_columns, "", 0},
      {with_names({"-1"}), "a\\ b\nctl\\001x\nplain\ntab\\there\n", "", 0},
      {with_names({"--format=single-column"}), "a\\ b\nctl\\001x\nplain\ntab\\there\n", "", 0},
      {with_names({"--format=commas"}), "a\\ b, ctl\\001x, plain, tab\\there\n", "", 0},
      {with_names({"-N"}), literal_columns, "", 0},
      {with_names({"-Q"}), c_columns, "", 0},
      {with_names({"--quoting-style=c"}), c_columns, "", 0},
      {with_names({"--quoting-style=shell"}), "'a b'  ctl\001x  plain  'tab\there'\n", "", 0},
      {with_names({"-qN"}), "a b  ctl?x  plain  tab?here\n", "", 0},
      {with_names({}), literal_columns, "", 0, {"QUOTING_STYLE=literal"}},
      {with_names({}), c_columns, "", 0, {"QUOTING_STYLE=C"}},
      {with_names({"-N"}), literal_columns, "", 0, {"QUOTING_STYLE=c"}},
      {with_names({"-b"}), escaped_columns, "", 0, {"QUOTING_STYLE=literal"}},
  }, mavo);
}

// Six names of 15 columns: three columns of two rows fill 49 of 80; at
// COLUMNS=40 only two columns of three rows fit.
TEST(Commands, MavoFillsEightyColumnsOrColumns) {
  fixture_tree tree;
  std::vector<std::string> n;
  for (char letter = 'a'; letter < 'g'; letter++) {
    n.push_back(std::string(14, letter) + static_cast<char>('0' + (letter - 'a')));
    tree.file(n.back());
  }
  const std::string three_columns = n[0] + "  " + n[2] + "  " + n[4] + "\n" + n[1] + "  " +
                                    n[3] + "  " + n[5] + "\n";
  const std::string two_columns =
      n[0] + "  " + n[3] + "\n" + n[1] + "  " + n[4] + "\n" + n[2] + "  " + n[5] + "\n";
  // Across, four columns need 68 of 80 and five would need 85, so the rows hold 4 and 2 names.
  // Downwards, four columns would still need two rows, and three columns already fill those.
  check_runs(tree, {
      {{}, three_columns, "", 0},
      {{}, two_columns, "", 0, {"COLUMNS=40"}},
      {{"-w", "40"}, two_columns, "", 0},
      {{"-x"}, n[0] + "  " + n[1] + "  " + n[2] + "  " + n[3] + "\n" + n[4] + "  " + n[5] + "\n",
       "", 0},
  }, mavo);
}

// Standard output is a pipe: zelt still gives the long layout, with escapes.
TEST(Commands, ZeltGivesTheLongLayoutWithEscapes) {
  fixture_tree tree;
  make_awkward_names(tree);
  const std::string ids = owner_and_group();
  auto line = [&](const std::string& name) {
    return "-rw-r--r--    1 " + ids + "       0 Mar  4  2020 " + name + "\n";
  };
  const std::string escaped_lines =
      line("a\\ b") + line("ctl\\001x") + line("plain") + line("tab\\there");
  const std::string literal_lines =
      line("a b") + line("ctl\001x") + line("plain") + line("tab\there");
  // The total line belongs to a directory listing, so it appears with no operands and not when the
  // same files are named. -1, -C and --format=vertical give up the long layout but keep the
  // escapes.
  check_runs(tree, {
      {{}, "total 0\n" + escaped_lines, "", 0},
      {with_names({}), escaped_lines, "", 0},
      {with_names({"-l"}), escaped_lines, "", 0},
      {with_names({"--format=long"}), escaped_lines, "", 0},
      {with_names({"-1"}), "a\\ b\nctl\\001x\nplain\ntab\\there\n", "", 0},
      {with_names({"-C"}), "a\\ b  ctl\\001x\tplain  tab\\there\n", "", 0},
      {with_names({"--format=vertical"}), "a\\ b  ctl\\001x\tplain  tab\\there\n", "", 0},
      {with_names({"-N"}), literal_lines, "", 0},
      {{"-Q", "a b"}, line("\"a b\""), "", 0},
      {{"--quoting-style=shell-always", "plain"}, line("'plain'"), "", 0},
      {{"a b"}, line("a b"), "", 0, {"QUOTING_STYLE=literal"}},
      {{"-b", "a b"}, line("a\\ b"), "", 0, {"QUOTING_STYLE=literal"}},
  }, zelt);
}

TEST(Commands, VersionNamesEachCommand) {
  fixture_tree tree;
  check_runs(tree, {{{"--version"}, version_block("tarv"), "", 0}});
  check_runs(tree, {{{"--version"}, version_block("mavo"), "", 0}}, mavo);
  check_runs(tree, {{{"--version"}, version_block("zelt"), "", 0}}, zelt);
}

TEST(Commands, HelpAndDiagnosticsUseTheInvokedName) {
  fixture_tree tree;
  for (const run_options& command : {mavo, zelt}) {
    const std::string& name = command.argv0;
    SCOPED_TRACE(name);
    run_result help = tree.run({"--help"}, command);
    // Takes the first line with its newline. If the text had no newline, npos + 1 would wrap to 0
    // and the empty string would fail the comparison.
    EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
              "Usage: " + name + " [OPTION]... [FILE]...\n");
    EXPECT_EQ(help.status, 0);
    check_runs(tree, {
        {{"--bogus"}, "",
         name + ": unrecognized option '--bogus'\nTry `" + name +
             " --help' for more information.\n",
         1},
        {{"-d", "missing"}, "", name + ": missing: No such file or directory\n", 1},
    }, command);
  }
}

// A copy of zelt named tarv, run as tarv, is still zelt in all but name.
TEST(Commands, ARenamedBinaryKeepsItsMode) {
  fixture_tree tree;
  tree.file("a b");
  {
    // The inner block closes both streams before the copy is run: the bytes must be flushed, and
    // Linux refuses to execute a file still open for writing.
    std::ifstream from(zelt_binary, std::ios::binary);
    std::ofstream to(tree.path("tarv"), std::ios::binary);
    to << from.rdbuf();
  }
  // A file made by std::ofstream has no execute permission.
  tree.set_mode("tarv", 0755);
  const std::string copy = tree.path("tarv");
  run_options renamed = as_command(copy.c_str(), "./tarv");
  check_runs(tree, {
      {{"a b"}, "-rw-r--r--    1 " + owner_and_group() + "       0 Mar  4  2020 a\\ b\n", "",
       0},
      {{"--version"}, version_block("zelt"), "", 0},
      {{"missing"}, "", "./tarv: missing: No such file or directory\n", 1},
  }, renamed);
}

}  // namespace
}  // namespace e2e
