// Sort orders end to end, where the locale's collation decides.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::expected_run;
using e2e::fixture_tree;

// Names on which glibc's strxfrm and strcoll disagree in en_US.UTF-8: every
// order that ends in names lists them as strcoll orders them. Equal times
// and sizes leave -t and -S to the names.
TEST(CollationOrder, NamesFollowStrcoll) {
  if (!setlocale(LC_ALL, "en_US.UTF-8")) GTEST_SKIP() << "the en_US.UTF-8 locale is not installed";
  setlocale(LC_ALL, "C");
  fixture_tree tree;
  for (const char* name : {"1a", "1 A", " 1a", "1_a", "1.b", "1 -b", "x.1a", "x.1 A"})
    tree.file(name);
  const std::string by_name = "1_a\n1 A\n 1a\n1a\n1.b\n1 -b\nx.1 A\nx.1a\n";
  const std::string reversed = "x.1a\nx.1 A\n1 -b\n1.b\n1a\n 1a\n1 A\n1_a\n";
  const std::vector<std::string> utf8 = {"LC_ALL=en_US.UTF-8"};
  e2e::check_runs(tree, {
      {{"-1"}, by_name, "", 0, utf8},
      {{"-1r"}, reversed, "", 0, utf8},
      {{"-1t"}, by_name, "", 0, utf8},
      {{"-1rt"}, reversed, "", 0, utf8},
      {{"-1S"}, by_name, "", 0, utf8},
      {{"-1rS"}, reversed, "", 0, utf8},
      {{"-1X"}, "1_a\n1 A\n 1a\n1a\n1 -b\nx.1 A\nx.1a\n1.b\n", "", 0, utf8},
      {{"-1rX"}, "1.b\nx.1a\nx.1 A\n1 -b\n1a\n 1a\n1 A\n1_a\n", "", 0, utf8},
      {{"-1", "1a", "1 A"}, "1 A\n1a\n", "", 0, utf8},
      {{"-1"}, " 1a\n1 -b\n1 A\n1.b\n1_a\n1a\nx.1 A\nx.1a\n", "", 0, {"LC_ALL=C"}},
  });
}

// Whether the locale is installed; a missing one fails the test where CI
// is set, so that a machine without it cannot pass by skipping.
bool have_locale(const char* locale) {
  bool installed = setlocale(LC_ALL, locale) != nullptr;
  setlocale(LC_ALL, "C");
  const char* ci = getenv("CI");
  if (!installed && ci && strcmp(ci, "true") == 0) ADD_FAILURE() << locale << " is not installed";
  return installed;
}

// The names in strcoll's order in locale, one a line, reversed when asked.
std::string in_strcoll_order(std::vector<std::string> names, const char* locale, bool reverse) {
  setlocale(LC_ALL, locale);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcoll(a.c_str(), b.c_str()) < 0;
  });
  setlocale(LC_ALL, "C");
  if (reverse) std::reverse(names.begin(), names.end());
  std::string lines;
  for (const std::string& name : names) lines += name + "\n";
  return lines;
}

// Contractions of three characters whose pairs are none (Breton "c'h",
// Hausa "''y", Uzbek "o''" and "g''"), in directories of 1,024 entries or
// more, where names take their weights from the weight table: every order
// by name lists them as strcoll orders them, the ranking of as many
// extensions and the ties of -t and -S too.
TEST(CollationOrder, ContractionsThatNoPairShows) {
  struct contraction_case {
    const char* locale;
    const char* first;
    const char* second;
  };
  const contraction_case cases[] = {
      {"br_FR.UTF-8", "c'h", "ci"},   {"br_FR", "c'h", "ci"},      {"br_FR@euro", "c'h", "ci"},
      {"ha_NG.UTF-8", "''ya", "yz"},  {"uz_UZ.UTF-8", "o''", "oz"}, {"uz_UZ.UTF-8", "g''a", "gz"},
      {"uz_UZ", "o''", "oz"},         {"uz_UZ.UTF-8@cyrillic", "g''a", "gz"},
  };
  for (const contraction_case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.first);
    if (!have_locale(c.locale)) continue;
    fixture_tree tree;
    std::vector<std::string> names = {c.first, c.second};
    std::vector<std::string> extended = {std::string("x.") + c.first, std::string("x.") + c.second};
    for (int i = 0; i < 1022; i++) {
      char filler[8];
      snprintf(filler, sizeof filler, "f%04d", i);
      names.push_back(filler);
      extended.push_back(std::string("x.") + filler);
    }
    tree.dir("named");
    tree.dir("extended");
    for (const std::string& name : names) tree.file("named/" + name);
    for (const std::string& name : extended) tree.file("extended/" + name);
    const std::vector<std::string> env = {std::string("LC_ALL=") + c.locale};
    const std::string by_name = in_strcoll_order(names, c.locale, false);
    const std::string reversed = in_strcoll_order(names, c.locale, true);
    std::vector<std::string> with_dots = names;
    with_dots.insert(with_dots.end(), {".", ".."});
    e2e::check_runs(tree, {
        {{"-1", "named"}, by_name, "", 0, env},
        {{"-1r", "named"}, reversed, "", 0, env},
        {{"-1t", "named"}, by_name, "", 0, env},
        {{"-1S", "named"}, by_name, "", 0, env},
        {{"-1X", "extended"}, in_strcoll_order(extended, c.locale, false), "", 0, env},
    });
    // 1,022 files and the two dot entries make 1,024.
    fixture_tree small;
    names.resize(1022);
    for (const std::string& name : names) small.file(name);
    with_dots = names;
    with_dots.insert(with_dots.end(), {".", ".."});
    e2e::check_runs(small, {{{"-1a"}, in_strcoll_order(with_dots, c.locale, false), "", 0, env}});
  }
}

}  // namespace
