/*
 * Compares the production column fitting with a slow, direct computation of the same rule. For
 * each list of widths, expect_same derives the largest column count worth trying, runs
 * rule_reading and fitted on the same input, and compares the chosen count first and the column
 * widths second. The lists come from seeded random generators or are picked by hand around the
 * boundaries, and they are laid out both down and across.
 */
#include "support/column_fit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct fit {
  int columns;
  std::vector<int> widths;
};

// The rule read directly: every candidate judged side by side over every
// entry, each with its own validity flag.
fit rule_reading(const std::vector<int>& widths, int line_width, int candidates, bool downwards) {
  int n = static_cast<int>(widths.size());
  struct candidate {
    bool valid = true;
    int64_t total;
    std::vector<int> columns;
  };
  std::vector<candidate> all(static_cast<size_t>(candidates));
  for (int c = 1; c <= candidates; c++) {
    all[static_cast<size_t>(c - 1)].total = 3 * c;
    all[static_cast<size_t>(c - 1)].columns.assign(static_cast<size_t>(c), 3);
  }
  for (int i = 0; i < n; i++) {
    for (int c = 1; c <= candidates; c++) {
      candidate& k = all[static_cast<size_t>(c - 1)];
      // Totals only grow, so a candidate that was once too wide cannot fit again and the remaining
      // entries need not be charged to it.
      if (!k.valid) continue;
      // Rounded up so that i / rows stays below c: 10 entries in 4 columns take 3 rows, and entry
      // 9 lands in column 3.
      int rows = (n + c - 1) / c;
      int column = downwards ? i / rows : i % c;
      int w = widths[static_cast<size_t>(i)];
      // The last column has no separator after it, so it is charged the bare width; the others pay
      // 2 more.
      int real = column == c - 1 ? w : w + 2;
      int& stored = k.columns[static_cast<size_t>(column)];
      if (real > stored) {
        k.total += real - stored;
        stored = real;
        // Judged only when a column widens. At line width 6, two entries of width 1 keep two
        // columns at the starting total of 6, while width 2 widens the first column to 4, and the
        // total of 7 rules the candidate out.
        k.valid = k.total < line_width;
      }
    }
  }
  // One column is the fallback even if its own flag was cleared, as for an entry wider than the
  // line.
  int chosen = 1;
  for (int c = candidates; c >= 2; c--)
    if (all[static_cast<size_t>(c - 1)].valid) {
      chosen = c;
      break;
    }
  return {chosen, all[static_cast<size_t>(chosen - 1)].columns};
}

fit fitted(const std::vector<int>& widths, int line_width, int candidates, bool downwards) {
  // Sized for the largest candidate, because the chosen count is known only after the call; the
  // unused tail is cut off below.
  std::vector<int> columns(static_cast<size_t>(candidates));
  // Allocated storage, as the fitting keeps narrower values in it.
  int* scratch = static_cast<int*>(malloc(widths.size() * sizeof(int)));
  int chosen = fit_column_count(widths.data(), static_cast<int>(widths.size()), line_width,
                                candidates, downwards, columns.data(), scratch);
  free(scratch);
  columns.resize(static_cast<size_t>(chosen));
  return {chosen, columns};
}

// A column takes at least 3, so width 200 allows 66 columns; the result is at least 1 for very
// narrow lines and at most one column per entry.
int candidates_for(int line_width, int count) {
  return std::min(std::max(line_width / 3, 1), count);
}

void expect_same(const std::vector<int>& widths, int line_width, bool downwards) {
  int candidates = candidates_for(line_width, static_cast<int>(widths.size()));
  fit expected = rule_reading(widths, line_width, candidates, downwards);
  fit got = fitted(widths, line_width, candidates, downwards);
  ASSERT_EQ(got.columns, expected.columns)
      << (downwards ? "down" : "across") << ", width " << line_width << ", " << widths.size()
      << " entries";
  ASSERT_EQ(got.widths, expected.widths)
      << (downwards ? "down" : "across") << ", width " << line_width;
}

TEST(ColumnFit, AgreesWithTheRuleOnRandomTables) {
  std::mt19937 random(17);
  // Width ranges: all narrow (so nothing widens), mixed, and widely spread.
  const int spreads[][2] = {{1, 1}, {1, 2}, {1, 4}, {1, 20}, {8, 12}, {1, 90}};
  for (int round = 0; round < 3000; round++) {
    const int* spread = spreads[round % 6];
    std::uniform_int_distribution<int> width_of(spread[0], spread[1]);
    int count = std::uniform_int_distribution<int>(1, round % 10 == 0 ? 700 : 90)(random);
    std::vector<int> widths(static_cast<size_t>(count));
    for (int& w : widths) w = width_of(random);
    int line_width = std::uniform_int_distribution<int>(1, round % 4 == 0 ? 3000 : 200)(random);
    expect_same(widths, line_width, true);
    expect_same(widths, line_width, false);
  }
}

// Line widths divisible by 3 let the most columns start exactly at the
// width; unwidened they still fit, widened they do not.
TEST(ColumnFit, CandidatesThatStartAtTheLineWidth) {
  for (int line_width : {6, 9, 30, 81}) {
    for (int count : {2, 3, 10, 27, 40}) {
      for (int w : {1, 2, 3}) {
        std::vector<int> widths(static_cast<size_t>(count), w);
        expect_same(widths, line_width, true);
        expect_same(widths, line_width, false);
      }
    }
  }
}

// Entries too wide for the narrow copies are judged as they are.
TEST(ColumnFit, WideEntriesAgreeWithTheRule) {
  std::mt19937 random(5);
  // The two ranges reach past the largest 8-bit and 16-bit values, 255 and 65535.
  for (int spread : {300, 70000}) {
    std::uniform_int_distribution<int> width_of(1, spread);
    for (int round = 0; round < 200; round++) {
      std::vector<int> widths(static_cast<size_t>(1 + round % 60));
      for (int& w : widths) w = width_of(random);
      int line_width = std::uniform_int_distribution<int>(1, 40 * spread)(random);
      expect_same(widths, line_width, true);
      expect_same(widths, line_width, false);
    }
  }
}

TEST(ColumnFit, HugeWidthsTakeOneRowOrTheFewestRowsThatFit) {
  std::vector<int> widths(1000, 5);
  // One row needs 999 * 7 + 5 = 6998, far below this line width, which is the largest 32-bit int.
  EXPECT_EQ(fitted(widths, 2147483647, 1000, true).columns, 1000);
  EXPECT_EQ(fitted(widths, 2147483647, 1000, false).columns, 1000);
  // One row now totals 999 * 7 + 3000 = 9993, so it is too wide for 9000 and fits in 9999.
  widths[999] = 3000;  // the last entry, in the last column, charged without separator
  expect_same(widths, 9000, true);
  expect_same(widths, 9000, false);
  expect_same(widths, 9999, true);
  expect_same(widths, 9999, false);
}

}  // namespace
