/*
 * Checks the lookup of option arguments by full word or unambiguous prefix, the reverse lookup
 * from value to word, and the error report for a bad argument. The lookups return an index into
 * the word list or a negative code, and the option tables below supply both the inputs and the
 * expected lists. Failures are tested in death tests, because the report goes to standard error
 * and the hook may end the process.
 */
#include "support/keywords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/quote.h"

namespace {

// The option tables of the command line, with distinct values per meaning.
const char* const format_words[] = {"verbose", "long", "commas", "horizontal", "across",
                                    "vertical", "single-column", nullptr};
// Values run parallel to the words: entry i belongs to word i. Only the word list has an end
// marker, so the two must match in length up to it. Equal values, as for "verbose" and "long",
// make words synonyms.
const int32_t format_values[] = {0, 0, 2, 3, 3, 4, 5};
const char* const sort_words[] = {"none", "time", "size", "extension", "version", nullptr};
const int32_t sort_values[] = {1, 2, 3, 4, 5};
const char* const time_words[] = {"atime", "access", "use", "ctime", "status", nullptr};
const int32_t time_values[] = {2, 2, 2, 1, 1};
const char* const color_words[] = {"always", "yes", "force", "never", "no",
                                   "none", "auto", "tty", "if-tty", nullptr};
const int32_t color_values[] = {1, 1, 1, 0, 0, 0, 2, 2, 2};
const char* const quoting_words[] = {"literal", "shell", "shell-always", "c",
                                     "escape", "locale", "clocale", nullptr};
const int32_t quoting_values[] = {0, 1, 2, 3, 4, 5, 6};

// Keeps a word list together with its own values, so that a test case cannot pair the words of one
// option with the values of another.
struct table {
  const char* const* words;
  const int32_t* values;
};
const table format_table = {format_words, format_values};
const table sort_table = {sort_words, sort_values};
const table time_table = {time_words, time_values};
const table color_table = {color_words, color_values};
const table quoting_table = {quoting_words, quoting_values};

// The expected result is the index of the matching word, -1 when no word begins with the argument,
// or -2 when the matching words have different values.
struct lookup_case {
  table keywords;
  const char* arg;
  bool case_sensitive;
  int expected;
};

TEST(MatchKeyword, PrefixesSynonymsAndAmbiguity) {
  const lookup_case cases[] = {
      {time_table, "a", true, 0},          // atime and access mean the same
      {time_table, "ac", true, 1},
      {time_table, "status", true, 4},
      {color_table, "n", true, 3},         // never, no, none share a value
      {color_table, "a", true, -2},        // always against auto
      {color_table, "if", true, 8},
      {format_table, "v", true, -2},       // verbose against vertical
      {format_table, "h", true, 3},
      {quoting_table, "s", true, -2},      // shell against shell-always
      {quoting_table, "shell", true, 1},   // exact word wins over its longer sibling
      {quoting_table, "c", true, 3},       // exact word although clocale begins with c
      {quoting_table, "cl", true, 6},
      {sort_table, "sizes", true, -1},     // longer than every word
      {sort_table, "", true, -2},          // prefix of all, values differ
      {sort_table, "Time", true, -1},
      {sort_table, "x", true, -1},
      {quoting_table, "Shell", false, 1},
      {quoting_table, "C", false, 3},
      {quoting_table, "sh", false, -2},
      {quoting_table, "ESC", false, 4},
  };
  for (const lookup_case& c : cases) {
    // Both functions take the same arguments and differ only in whether letter case counts, so one
    // table serves both.
    int got = c.case_sensitive
                  ? match_keyword(c.arg, c.keywords.words, c.keywords.values, sizeof(int32_t))
                  : match_keyword_nocase(c.arg, c.keywords.words, c.keywords.values,
                                         sizeof(int32_t));
    EXPECT_EQ(got, c.expected) << "argument \"" << c.arg << "\"";
  }
}

TEST(MatchKeyword, WithoutValuesEverySecondPrefixMatchIsAmbiguous) {
  // With the values given, "a" yields 0 because atime and access share one. Without them synonyms
  // cannot be recognised, and the same prefix is ambiguous.
  EXPECT_EQ(match_keyword("a", time_words, nullptr, sizeof(int32_t)), -2);
  EXPECT_EQ(match_keyword("at", time_words, nullptr, sizeof(int32_t)), 0);
  EXPECT_EQ(match_keyword("access", time_words, nullptr, sizeof(int32_t)), 1);
  EXPECT_EQ(match_keyword("q", time_words, nullptr, sizeof(int32_t)), -1);
}

TEST(MatchKeyword, ExactMatchWinsAfterAnAmbiguity) {
  // The exact word stands last on purpose: by then "shell-always" and "shell-x" have already
  // matched with different values, so the search must not stop at the first ambiguity.
  const char* const words[] = {"shell-always", "shell-x", "shell", nullptr};
  const int32_t values[] = {2, 3, 1};
  EXPECT_EQ(match_keyword("shell", words, values, sizeof(int32_t)), 2);
  EXPECT_EQ(match_keyword("shell-", words, values, sizeof(int32_t)), -2);
}

TEST(MatchKeyword, ValueCellsAreComparedAsBytes) {
  const char* const words[] = {"alpha", "alps", nullptr};
  // With cells of one byte the two words have 'x' and 'x' and count as synonyms. With cells of two
  // bytes they have "xx" and "xy", so the prefix becomes ambiguous.
  const char values[] = {'x', 'x', 'x', 'y'};  // as two-byte cells they differ in the second byte
  EXPECT_EQ(match_keyword("al", words, values, 1), 0);
  EXPECT_EQ(match_keyword("al", words, values, 2), -2);
}

TEST(KeywordForValue, FirstWordOfTheValue) {
  // The value 2 belongs to "auto", "tty" and "if-tty"; the first of them in table order is the
  // answer, whatever the variable is called.
  const int32_t never = 0, if_tty = 2, missing = 9;
  EXPECT_STREQ(keyword_for_value(&never, color_words, color_values, sizeof(int32_t)), "never");
  EXPECT_STREQ(keyword_for_value(&if_tty, color_words, color_values, sizeof(int32_t)), "auto");
  EXPECT_EQ(keyword_for_value(&missing, color_words, color_values, sizeof(int32_t)), nullptr);
  // The quoting values are 0 to 6 in word order, so here each value is also the index of its word.
  for (int32_t style = 0; style < 7; style++)
    EXPECT_STREQ(keyword_for_value(&style, quoting_words, quoting_values, sizeof(int32_t)),
                 quoting_words[style]);
}

// Regular expression matching exactly text after error()'s "name: " prefix.
std::string diagnostic_pattern(const std::string& text) {
  // Both ends are anchored because a death test accepts a match anywhere in the output; extra text
  // after the message would otherwise go unnoticed.
  std::string pattern = "^[^\n]*: ";
  for (char c : text) {
    // A character such as '.' or '*' from the message has to match itself, so it gets a backslash.
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// The expected messages quote the argument with the library's own function, so these tests do not
// depend on how that style draws its marks.
std::string quoted(const char* arg) {
  return quote_keyword_arg(style_locale, arg);
}

// Prints a line of its own before exiting, so the expected output also proves that the hook runs
// after the list of words.
void try_help_and_exit() {
  fputs("try-help\n", stderr);
  exit(1);
}

// A death test runs its statement in a child process, and the parent's copy of this counter stays
// 0. The count therefore has to be checked inside the statement.
int hook_calls = 0;
void count_hook_call() {
  hook_calls++;
}

// Words that share a value stand on one line, in table order; a word with a value of its own gets
// a line to itself.
const char color_list[] =
    "Valid arguments are:\n"
    "  - `always', `yes', `force'\n"
    "  - `never', `no', `none'\n"
    "  - `auto', `tty', `if-tty'\n";
const char format_list[] =
    "Valid arguments are:\n"
    "  - `verbose', `long'\n"
    "  - `commas'\n"
    "  - `horizontal', `across'\n"
    "  - `vertical'\n"
    "  - `single-column'\n";
const char sort_list[] =
    "Valid arguments are:\n"
    "  - `none'\n"
    "  - `time'\n"
    "  - `size'\n"
    "  - `extension'\n"
    "  - `version'\n";

// The kind is the word that opens the message: "invalid" when nothing matches, "ambiguous" when
// several values do.
struct failure_case {
  const char* option;
  table keywords;
  const char* arg;
  const char* kind;
  const char* list;
};

TEST(KeywordOrDieDeathTest, ReportsListsAndCallsTheHook) {
  const failure_case cases[] = {
      {"--sort", sort_table, "sizes", "invalid", sort_list},
      {"--sort", sort_table, "Time", "invalid", sort_list},
      {"--sort", sort_table, "", "ambiguous", sort_list},
      {"--color", color_table, "a", "ambiguous", color_list},
      {"--format", format_table, "v", "ambiguous", format_list},
      {"--format", format_table, "wide", "invalid", format_list},
  };
  for (const failure_case& c : cases) {
    // For "--color" and "a" this gives "ambiguous argument", the quoted a, " for `--color'", the
    // colour list and finally the line of the hook.
    std::string expected = std::string(c.kind) + " argument " + quoted(c.arg) + " for `" +
                           c.option + "'\n" + c.list + "try-help\n";
    EXPECT_EXIT(keyword_or_die(c.option, c.arg, c.keywords.words, c.keywords.values,
                               sizeof(int32_t), true, try_help_and_exit),
                ::testing::ExitedWithCode(1), diagnostic_pattern(expected))
        << c.option << " " << c.arg;
  }
}

TEST(KeywordOrDieDeathTest, ReturnsMinusOneWhenTheHookReturns) {
  // The hook returns this time, so no "try-help" line follows the list.
  std::string expected = "invalid argument " + quoted("sizes") + " for `--sort'\n" + sort_list;
  // Only the exit status leaves the child process, so it carries the verdict: 7 when the result is
  // -1 and the hook ran once, otherwise 8.
  EXPECT_EXIT(
      {
        int result = keyword_or_die("--sort", "sizes", sort_words, sort_values, sizeof(int32_t),
                                    true, count_hook_call);
        exit(result == -1 && hook_calls == 1 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), diagnostic_pattern(expected));
}

TEST(KeywordOrDieDeathTest, SuccessWritesNothing) {
  // The pattern "^$" demands empty standard error. "a" is accepted because its two matches share a
  // value, and "Shell" because this call ignores case.
  EXPECT_EXIT(
      {
        int result = keyword_or_die("--time", "a", time_words, time_values, sizeof(int32_t),
                                    true, try_help_and_exit);
        int nocase = keyword_or_die("--quoting-style", "Shell", quoting_words, quoting_values,
                                    sizeof(int32_t), false, try_help_and_exit);
        exit(result == 0 && nocase == 1 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "^$");
}

}  // namespace
