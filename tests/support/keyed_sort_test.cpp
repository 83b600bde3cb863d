#include "support/keyed_sort.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Tables of pieces built to meet each branch of the radix pass: random
// ones, all equal, alike in every byte but one (high, middle or low),
// bytes of few values, already sorted and reversed, and sizes about the
// limit where comparisons take over.
struct piece_table {
  std::string what;
  std::vector<uint64_t> pieces;
};

std::vector<piece_table> piece_tables() {
  std::mt19937_64 random(5);
  std::vector<piece_table> tables;
  auto add = [&tables](std::string what, size_t count, auto piece_of) {
    piece_table t{std::move(what), {}};
    for (size_t i = 0; i < count; i++) t.pieces.push_back(piece_of(i));
    tables.push_back(std::move(t));
  };
  for (size_t count : {0, 1, 2, 256, 257, 5000}) {
    std::string size = " (" + std::to_string(count) + ")";
    add("random" + size, count, [&](size_t) { return random(); });
    add("all equal" + size, count, [](size_t) { return uint64_t{0x1234567890abcdef}; });
    add("only the low byte differs" + size, count,
        [&](size_t) { return uint64_t{0xfedcba9876543200} | (random() & 0xff); });
    add("only a middle byte differs" + size, count,
        [&](size_t) { return uint64_t{0x1100000000000022} | ((random() & 0xff) << 24); });
    add("only the top byte differs" + size, count, [&](size_t) { return random() << 56; });
    add("bytes of two values" + size, count, [&](size_t) {
      uint64_t piece = 0;
      for (int b = 0; b < 8; b++) piece = piece << 8 | ((random() & 1) ? 0x80 : 0x7f);
      return piece;
    });
    add("small numbers with repeats" + size, count, [&](size_t) { return random() % 300; });
    add("rising" + size, count, [](size_t i) { return uint64_t{i} * 0x0101010101; });
    add("falling" + size, count, [count](size_t i) { return uint64_t{count - i} << 40; });
  }
  return tables;
}

std::vector<sort_item> wide_items(const std::vector<uint64_t>& pieces) {
  std::vector<sort_item> items;
  for (size_t i = 0; i < pieces.size(); i++) items.push_back({pieces[i], static_cast<uint32_t>(i)});
  return items;
}

// The (piece, index) pairs of items sorted by the pieces and then, where
// pieces are equal, by index: what any sort by pieces must hold once each
// run of equal pieces is put in index order.
template <typename Layout>
std::vector<std::pair<uint64_t, uint32_t>> by_piece_then_index(
    const std::vector<typename Layout::item>& items, const Layout& layout, bool reverse) {
  std::vector<std::pair<uint64_t, uint32_t>> pairs;
  for (const auto& item : items) pairs.emplace_back(layout.piece(item), layout.index(item));
  std::stable_sort(pairs.begin(), pairs.end(), [reverse](const auto& a, const auto& b) {
    return reverse ? b.first < a.first : a.first < b.first;
  });
  return pairs;
}

template <typename Layout>
void expect_sorted_by_pieces(std::vector<typename Layout::item> items, const Layout& layout,
                             bool reverse) {
  auto expected = by_piece_then_index(items, layout, reverse);
  sort_by_pieces(items.data(), items.size(), layout, reverse);
  // Equal pieces may come in any order: put each run in index order.
  for_each_run(items.data(), items.size(), layout,
               [&layout](auto* run, size_t length) { sort_by_index(run, length, layout); });
  std::vector<std::pair<uint64_t, uint32_t>> got;
  for (const auto& item : items) got.emplace_back(layout.piece(item), layout.index(item));
  EXPECT_EQ(got, expected);
}

TEST(SortByPieces, OrdersEveryTableAsAStableSortByPieces) {
  for (const piece_table& t : piece_tables()) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(t.what + (reverse ? ", reversed" : ""));
      expect_sorted_by_pieces(wide_items(t.pieces), wide_layout{}, reverse);
      packed_layout packed{index_bits_for(t.pieces.size())};
      std::vector<uint64_t> items;
      for (size_t i = 0; i < t.pieces.size(); i++)
        items.push_back(packed.make(t.pieces[i] & ~packed.mask(), static_cast<uint32_t>(i)));
      expect_sorted_by_pieces(items, packed, reverse);
    }
  }
}

TEST(IndexBits, HoldEveryIndexBelowTheCount) {
  const std::vector<std::pair<size_t, int>> cases = {
      {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {256, 8}, {257, 9}, {100000, 17}};
  for (const auto& [count, bits] : cases) EXPECT_EQ(index_bits_for(count), bits) << count;
}

TEST(ForEachRun, VisitsEachRunOfEqualPiecesLongerThanOne) {
  struct run_case {
    std::vector<uint64_t> pieces;
    std::vector<std::pair<size_t, size_t>> runs;  // start, length
  };
  const std::vector<run_case> cases = {
      {{}, {}},
      {{7}, {}},
      {{1, 2, 3}, {}},
      {{5, 5, 5}, {{0, 3}}},
      {{1, 1, 2, 3, 3, 3, 4}, {{0, 2}, {3, 3}}},
      {{9, 8, 8}, {{1, 2}}},
      {{4, 4, 3, 4, 4}, {{0, 2}, {3, 2}}},
  };
  for (const run_case& c : cases) {
    std::vector<sort_item> items = wide_items(c.pieces);
    std::vector<std::pair<size_t, size_t>> runs;
    for_each_run(items.data(), items.size(), wide_layout{}, [&](sort_item* run, size_t length) {
      runs.emplace_back(static_cast<size_t>(run - items.data()), length);
    });
    EXPECT_EQ(runs, c.runs) << ::testing::PrintToString(c.pieces);
  }
}

// An order of the keyed sort over strings, the plain model of the name
// orders: pieces are eight bytes of a string from skip on, a piece ending
// in 0 holds the string's end, strings alike through reach bytes are
// compared whole, and strings beginning with '!' cannot be keyed at all
// and are merged in after the others. It records what the sort asked.
struct string_order {
  const std::vector<std::string>& keys;
  bool reverse;
  size_t reach;
  std::vector<size_t> skips_taken;
  size_t tie_sorts = 0;

  uint64_t piece(uint32_t index, size_t skip, int spare_bits) const {
    const std::string& key = keys[index];
    uint64_t piece = 0;
    for (size_t i = 0; i < 8; i++)
      piece = piece << 8 | (skip + i < key.size() ? static_cast<unsigned char>(key[skip + i]) : 0);
    return spare_bits == 0 ? piece : piece & ~((uint64_t{1} << spare_bits) - 1);
  }
  template <typename Layout>
  size_t take_pieces(typename Layout::item* items, size_t count, const Layout& layout, size_t skip) {
    skips_taken.push_back(skip);
    size_t keyed = count;
    for (size_t i = 0; i < keyed;) {
      if (keys[layout.index(items[i])][0] == '!') {
        std::swap(items[i], items[--keyed]);
        continue;
      }
      items[i] = layout.make(piece(layout.index(items[i]), skip, layout.spare_bits()),
                             layout.index(items[i]));
      i++;
    }
    return keyed;
  }
  run_step after_run(uint64_t piece, size_t skip) const {
    if ((piece & 0xff) == 0 && skip > 0) return run_equal;
    return skip + 8 >= reach ? run_tied : run_deeper;
  }
  bool goes_after(uint32_t a, uint32_t b) const {
    int result = keys[a].compare(keys[b]);
    if (reverse) result = -result;
    return result != 0 ? result > 0 : a > b;
  }
  template <typename Layout>
  void sort_ties(typename Layout::item* run, size_t length, const Layout& layout) {
    tie_sorts++;
    sort_by_comparison(run, length, layout, *this);
  }
  template <typename Item>
  void place_unkeyed(Item* items, size_t keyed, size_t count) {
    auto before = [this](const Item& a, const Item& b) { return goes_after(index_of(b), index_of(a)); };
    std::sort(items + keyed, items + count, before);
    std::inplace_merge(items, items + keyed, items + count, before);
  }
  // Items of both layouts in this model keep their index in the low 32 bits.
  static uint32_t index_of(const sort_item& item) { return item.index; }
  static uint32_t index_of(uint64_t item) { return static_cast<uint32_t>(item & 0xffffffff); }
};

std::vector<uint32_t> expected_order(const std::vector<std::string>& keys, bool reverse) {
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return reverse ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return order;
}

// Key sets for the whole sort: random strings of a few letters (many
// equal ones), strings alike far beyond the reach, strings that differ
// only after their first piece, and some that cannot be keyed.
std::vector<std::pair<std::string, std::vector<std::string>>> key_sets() {
  std::mt19937 random(9);
  auto word = [&random](const std::string& alphabet, size_t longest) {
    std::string text;
    for (size_t n = 1 + random() % longest; n > 0; n--) text += alphabet[random() % alphabet.size()];
    return text;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> sets = {
      {"few letters", {}}, {"alike past the reach", {}}, {"alike in the first piece", {}},
      {"some not keyed", {}}, {"three keys", {"b", "a", "b"}}};
  for (int i = 0; i < 3000; i++) {
    sets[0].second.push_back(word("ab", 6));
    sets[1].second.push_back(std::string(40, 'k') + word("xyz", 3));
    sets[2].second.push_back("abcdefgh" + word("pq", 12));
    sets[3].second.push_back((i % 7 == 0 ? "!" : "") + word("abc", 10));
  }
  return sets;
}

template <typename Layout>
std::vector<uint32_t> keyed_order(const std::vector<std::string>& keys, const Layout& layout,
                                  string_order& order) {
  std::vector<typename Layout::item> items;
  for (size_t i = 0; i < keys.size(); i++) items.push_back(layout.make(0, static_cast<uint32_t>(i)));
  keyed_sort(items.data(), items.size(), layout, order);
  std::vector<uint32_t> indices;
  for (const auto& item : items) indices.push_back(layout.index(item));
  return indices;
}

TEST(KeyedSort, OrdersAsAStableSortOfTheKeys) {
  for (const auto& [what, keys] : key_sets()) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(what + (reverse ? ", reversed" : ""));
      std::vector<uint32_t> expected = expected_order(keys, reverse);
      string_order wide{keys, reverse, 24, {}, 0};
      EXPECT_EQ(keyed_order(keys, wide_layout{}, wide), expected);
      string_order packed{keys, reverse, 24, {}, 0};
      EXPECT_EQ(keyed_order(keys, packed_layout{32}, packed), expected);
    }
  }
}

// Wide items go eight bytes deeper a step, packed ones first by the bytes
// they hold; a run goes no further than the reach, and only runs alike
// through it reach the tie comparison.
TEST(KeyedSort, GoesDeeperOnlyWhereRunsTie) {
  const std::vector<std::string> keys = {"aaaaaaaaaaaaaaaaaaaaaaaax", "aaaaaaaaaaaaaaaaaaaaaaaaw",
                                         "b", "c"};
  string_order wide{keys, false, 24, {}, 0};
  keyed_order(keys, wide_layout{}, wide);
  EXPECT_EQ(wide.skips_taken, (std::vector<size_t>{0, 8, 16}));
  EXPECT_EQ(wide.tie_sorts, 1u);
  string_order packed{keys, false, 24, {}, 0};
  keyed_order(keys, packed_layout{32}, packed);
  EXPECT_EQ(packed.skips_taken, (std::vector<size_t>{0, 4, 12, 20}));
  EXPECT_EQ(packed.tie_sorts, 0u);
  const std::vector<std::string> apart = {"d", "c", "b", "a"};
  string_order once{apart, false, 24, {}, 0};
  EXPECT_EQ(keyed_order(apart, wide_layout{}, once), (std::vector<uint32_t>{3, 2, 1, 0}));
  EXPECT_EQ(once.skips_taken, std::vector<size_t>{0});
  EXPECT_EQ(once.tie_sorts, 0u);
}

}  // namespace
