// Sort orders end to end, where the locale's collation decides.
#include <clocale>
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

}  // namespace
