// tarv in German, with LC_ALL=de_DE.UTF-8 and LANGUAGE unset: the built
// binary finds the build tree's catalogues beside itself, and a copy
// installed under a scratch prefix finds the installed ones, also once
// moved elsewhere.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr char german_locale[] = "de_DE.UTF-8";

class German : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(TARV_BUILD_LOCALEDIR "/de/LC_MESSAGES/vornel.mo", R_OK) != 0)
      GTEST_SKIP() << "no German catalogue in " TARV_BUILD_LOCALEDIR " (msgfmt missing at build time?)";
    locale_ = newlocale(LC_ALL_MASK, german_locale, nullptr);
    if (locale_ == nullptr)
      GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed "
                      "(localedef -i de_DE -f UTF-8 de_DE.UTF-8 makes it)";
    // The expectations below that come from the C library are looked up
    // here as the child sees them: LANGUAGE would override the locale.
    unsetenv("LANGUAGE");
    options_.env = {std::string("LC_ALL=") + german_locale};
  }
  void TearDown() override {
    if (locale_ != nullptr) freelocale(locale_);
  }

  // The system's text for an error number, in German.
  std::string system_text(int error_number) const { return strerror_l(error_number, locale_); }

  // when in UTC, formatted with the German names of days and months.
  std::string german_time(const char* format, int64_t when) const {
    time_t seconds = static_cast<time_t>(when);
    struct tm parts;
    gmtime_r(&seconds, &parts);
    char text[64];
    strftime_l(text, sizeof text, format, &parts, locale_);
    return text;
  }

  locale_t locale_ = nullptr;
  run_options options_;
};

TEST_F(German, DiagnosticsListingsAndQuotes) {
  fixture_tree tree;
  tree.file("a");
  int64_t recent = static_cast<int64_t>(time(nullptr)) - 3600;
  tree.file("new", 7, recent);
  tree.dir("d");
  tree.file("d/x", 0);
  tree.dir("q");
  tree.file("q/a");
  tree.file("q/p»q");
  tree.file("q/x«y«");
  const std::string line_start = "-rw-r--r--    1 " + numeric_owner_and_group() + "       ";
  check_runs(tree,
             {
                 {{"fehlt"}, "", "tarv: fehlt: " + system_text(ENOENT) + "\n", 1},
                 {{"-w", "0"}, "", "tarv: ungültige Zeilenbreite: 0\n", 1},
                 {{"-ln", "a"}, line_start + "0  4. Mär  2020 a\n", "", 0},
                 {{"-ln", "new"},
                  line_start + "7 " + german_time("%e. %b %H:%M", recent) + " new\n",
                  "",
                  0},
                 {{"-ln", "--full-time", "a"}, line_start + "0 Mi 04.03.2020 00:00:00 a\n", "", 0},
                 {{"-ln", "d"}, "insgesamt 0\n" + line_start + "0  4. Mär  2020 x\n", "", 0},
                 {{"--quoting-style=locale", "q"}, "»a«\n»p»q«\n»x\\«y\\««\n", "", 0},
                 {{"--color=always", "-d", "d"},
                  "\x1b[0md\n",
                  "tarv: unbekannter Schlüssel: xy\n"
                  "tarv: nicht auswertbarer Wert der Umgebungsvariablen TARV_COLORS\n",
                  0,
                  {"TARV_COLORS=xy=1"}},
                 {{"-d", "q"},
                  "q\n",
                  "tarv: ungültige Zeilenbreite in der Umgebungsvariablen COLUMNS wird "
                  "ignoriert: x\n",
                  0,
                  {"COLUMNS=x"}},
             },
             options_);
}

// The block-size messages are whole German sentences, and the try-help line
// follows a bad option argument. Every quoted text, the valid words
// included, stands in the catalogue's quotation marks.
TEST_F(German, BlockSizeMessagesAndTryHelp) {
  fixture_tree tree;
  const std::string try_help = "»tarv --help« liefert weitere Informationen.\n";
  check_runs(tree,
             {
                 {{"--block-size=0"}, "", "tarv: ungültige Blockgröße »0«\n", 2},
                 {{"--block-size=1X"}, "", "tarv: ungültiges Zeichen in der Blockgröße »1X«\n", 2},
                 {{"--block-size=4G"}, "", "tarv: Blockgröße »4G« ist zu groß\n", 2},
                 {{"--sort=x"},
                  "",
                  "tarv: ungültiges Argument »x« für »--sort«\n"
                  "Gültige Argumente sind:\n"
                  "  - »none«\n  - »time«\n  - »size«\n  - »extension«\n  - »version«\n" +
                      try_help,
                  1},
                 {{"--format=v"},
                  "",
                  "tarv: mehrdeutiges Argument »v« für »--format«\n"
                  "Gültige Argumente sind:\n"
                  "  - »verbose«, »long«\n  - »commas«\n  - »horizontal«, »across«\n"
                  "  - »vertical«\n  - »single-column«\n" +
                      try_help,
                  1},
             },
             options_);
}

// The authors' names and the notice are build settings; the catalogue
// translates their default values, which the build here uses.
TEST_F(German, VersionBlock) {
  fixture_tree tree;
  check_runs(tree,
             {
                 {{"--version"},
                  std::string("tarv (Ostra vornel) ") + TARV_VERSION_TEXT +
                      "\n"
                      "Geschrieben von den tarv-Entwicklern.\n"
                      "\n"
                      "Copyright (C) 2026 die tarv-Entwickler.\n"
                      "Dies ist freie Software; die Kopierbedingungen stehen in den Quellen. "
                      "Es gibt\n"
                      "KEINE GEWÄHRLEISTUNG; auch nicht für MARKTGÄNGIGKEIT oder EIGNUNG FÜR "
                      "EINEN\n"
                      "BESTIMMTEN ZWECK.\n",
                  "",
                  0},
             },
             options_);
}

// mavo and zelt share tarv's catalogue: the same German texts, under their
// own names; only the escapes and the layout are theirs.
TEST_F(German, MavoAndZeltUseTheSameCatalogue) {
  fixture_tree tree;
  tree.file("a b");
  struct command {
    const char* binary;
    const char* name;
    std::string listing;
  };
  const command commands[] = {
      {mavo_binary, "mavo", "a\\ b\n"},
      {zelt_binary, "zelt",
       "-rw-r--r--    1 " + numeric_owner_and_group() + "       0  4. Mär  2020 a\\ b\n"},
  };
  for (const command& c : commands) {
    SCOPED_TRACE(c.name);
    run_options options = options_;
    options.binary = c.binary;
    options.argv0 = c.name;
    const std::string name = c.name;
    run_result help = tree.run({"--help"}, options);
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
              "Aufruf: " + name + " [OPTION]... [DATEI]...");
    run_result version = tree.run({"--version"}, options);
    EXPECT_EQ(version.out.substr(0, version.out.find("\n\n") + 1),
              name + " (Ostra vornel) " + TARV_VERSION_TEXT +
                  "\nGeschrieben von den tarv-Entwicklern.\n");
    check_runs(tree,
               {
                   {{"fehlt"}, "", name + ": fehlt: " + system_text(ENOENT) + "\n", 1},
                   {{"-n", "a b"}, c.listing, "", 0},
               },
               options);
  }
}

// Splits text into its lines, without the newlines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The characters of UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> result;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80 || result.empty()) result.emplace_back();
    result.back() += static_cast<char>(byte);
  }
  return result;
}

size_t leading_spaces(const std::string& line) { return line.find_first_not_of(' '); }

bool is_option_line(const std::string& line) {
  return line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0;
}

// The option names of an option line, with their argument names dropped:
// "  -I, --ignore=PATTERN   ..." gives "-I --ignore".
std::string option_names(const std::string& line) {
  std::istringstream words(line);
  std::string names;
  for (std::string word; words >> word && word[0] == '-';) {
    if (word.back() == ',') word.pop_back();
    word = word.substr(0, word.find_first_of("=["));
    names += (names.empty() ? "" : " ") + word;
  }
  return names;
}

// The C library's messages about options quote as the catalogue does: one
// style of quotation marks in the whole of an error.
TEST_F(German, OptionErrorsOfTheCLibraryQuoteAlike) {
  fixture_tree tree;
  run_result result = tree.run({"--frobnicate"}, options_);
  std::vector<std::string> lines = lines_of(result.err);
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_NE(lines[0].find("»--frobnicate«"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1] + "\n", "»tarv --help« liefert weitere Informationen.\n");
  EXPECT_EQ(result.status, 1);
}

// Checks the German usage text line by line: the same options in the same
// order as in English, every description starting in the 30th column (the
// -h line too, unlike in English) and every continuation line at 31 spaces.
TEST_F(German, UsageTextKeepsOptionsAndColumns) {
  fixture_tree tree;
  run_result english = tree.run({"--help"});
  run_result translated = tree.run({"--help"}, options_);
  ASSERT_EQ(translated.status, 0) << translated.err;
  ASSERT_EQ(translated.err, "");
  std::vector<std::string> lines = lines_of(translated.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Aufruf: tarv [OPTION]... [DATEI]...");
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[2],
            "Einträge alphabetisch sortieren, wenn weder -cftuSUX noch --sort angegeben ist.");
  ASSERT_NE(translated.out, english.out);

  std::vector<std::string> english_options, german_options;
  for (const std::string& line : lines_of(english.out))
    if (is_option_line(line)) english_options.push_back(option_names(line));
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::vector<std::string> shown = characters(line);
    EXPECT_LE(shown.size(), 79u);
    if (line.empty()) continue;
    size_t indent = leading_spaces(line);
    if (is_option_line(line)) {
      german_options.push_back(option_names(line));
      ASSERT_GT(shown.size(), 29u);
      EXPECT_EQ(shown[28], " ");
      EXPECT_NE(shown[29], " ");
    } else {
      EXPECT_TRUE(indent == 0 || indent == 31);
    }
  }
  EXPECT_EQ(german_options, english_options);
  // The lines that quote, and the longest.
  for (const char* expected : {
           "                               »never«, »always« oder »auto« sein",
           "                               (Vorgabe, außer wenn das Programm »tarv«",
           "  -h, --human-readable       Größen mit Einheit ausgeben (z. B. 1.5k 234M 2.0G)",
       })
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

// A directory swapped for a link between its lookup and its opening (the
// fault library swaps it) is reported in German.
TEST_F(German, ReplacedDirectoryIsReported) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "the fault library replaces malloc, which the sanitizers own";
#endif
  fixture_tree tree;
  tree.dir("t");
  tree.dir("t/x");
  tree.dir("t/y");
  tree.file("t/y/g");
  tree.dir("secret");
  tree.file("secret/key");
  run_options options = options_;
  options.env.push_back(std::string("LD_PRELOAD=") + FAULT_LIBRARY);
  options.env.push_back("TARV_FAULTS=swap=x:../secret:0");
  check_runs(tree,
             {{{"-R", "t"},
               "t:\nx\ny\n\nt/y:\ng\n",
               "tarv: t/x: Verzeichnis wird nicht aufgelistet, da es inzwischen ersetzt wurde\n",
               1}},
             options);
}

// `cmake --install` under a scratch prefix, then the same folder moved:
// both copies speak German whole, their own messages as well as the C
// library's and the date formats.
TEST_F(German, InstalledAndMovedCopies) {
  fixture_tree tree;
  tree.file("a");
  tree.dir("scratch");
  const std::string prefix = tree.path("scratch/prefix");
  run_options install;
  install.binary = CMAKE_COMMAND;
  install.argv0 = "cmake";
  run_result installed = run_tarv({"--install", TARV_BUILD_FOLDER, "--prefix", prefix}, install);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  auto check_copy_in = [&](const std::string& folder) {
    SCOPED_TRACE(folder);
    run_options copy = options_;
    copy.binary = folder + "/" TARV_INSTALL_BINDIR "/tarv";
    check_runs(tree,
               {
                   {{"-w", "0"}, "", "tarv: ungültige Zeilenbreite: 0\n", 1},
                   {{"fehlt"}, "", "tarv: fehlt: " + system_text(ENOENT) + "\n", 1},
                   {{"-ln", "a"},
                    "-rw-r--r--    1 " + numeric_owner_and_group() + "       0  4. Mär  2020 a\n",
                    "",
                    0},
               },
               copy);
  };
  check_copy_in(prefix);
  const std::string moved = tree.path("scratch/moved");
  ASSERT_EQ(rename(prefix.c_str(), moved.c_str()), 0) << strerror(errno);
  check_copy_in(moved);
}

}  // namespace
}  // namespace e2e
