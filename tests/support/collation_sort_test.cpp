#include "support/collation_sort.h"

#include <dlfcn.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_locale.h"

// Counts of the calls of strcoll and strxfrm the process makes, so that a
// test can weigh a sort's work against the reference's. Each passes the
// call on to the C library.
namespace {
size_t strcoll_calls = 0;
size_t strxfrm_calls = 0;
}  // namespace

extern "C" int strcoll(const char* a, const char* b) noexcept {
  static auto next = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "strcoll"));
  strcoll_calls++;
  return next(a, b);
}

extern "C" size_t strxfrm(char* to, const char* from, size_t size) noexcept {
  static auto next =
      reinterpret_cast<size_t (*)(char*, const char*, size_t)>(dlsym(RTLD_NEXT, "strxfrm"));
  strxfrm_calls++;
  return next(to, from, size);
}

namespace {

const char* text_at(uint32_t index, const void* context) {
  return (*static_cast<const std::vector<std::string>*>(context))[index].c_str();
}

std::vector<sort_item> unsorted(size_t count) {
  std::vector<sort_item> items(count);
  for (size_t i = 0; i < items.size(); i++) items[i] = {0, static_cast<uint32_t>(i)};
  return items;
}

std::vector<uint32_t> indices(const std::vector<sort_item>& items) {
  std::vector<uint32_t> order;
  for (const sort_item& item : items) order.push_back(item.index);
  return order;
}

// Sorts texts and checks the result against strcoll: every index once,
// every neighbour in order, equal texts in index order, and the order the
// reference sort gives.
void expect_sorted_as_strcoll(const std::vector<std::string>& texts, bool reverse) {
  std::vector<sort_item> items = unsorted(texts.size());
  sort_by_collation(items.data(), items.size(), {text_at, &texts}, reverse);
  std::vector<sort_item> reference = unsorted(texts.size());
  sort_by_strcoll(reference.data(), reference.size(), {text_at, &texts}, reverse);
  ASSERT_EQ(indices(items), indices(reference));
  std::vector<bool> seen(texts.size());
  for (const sort_item& item : items) {
    ASSERT_LT(item.index, texts.size());
    ASSERT_FALSE(seen[item.index]) << item.index << " twice";
    seen[item.index] = true;
  }
  for (size_t k = 1; k < items.size(); k++) {
    const std::string& a = texts[items[k - 1].index];
    const std::string& b = texts[items[k].index];
    int result = strcoll(a.c_str(), b.c_str());
    if (reverse) result = -result;
    if (a == b) {
      EXPECT_LT(items[k - 1].index, items[k].index) << '"' << a << '"';
    } else {
      EXPECT_LT(result, 0) << '"' << a << "\" \"" << b << "\" at " << k;
    }
  }
}

std::string random_text(std::mt19937& random, const std::vector<std::string>& fragments, int most) {
  std::string text;
  for (int n = 1 + static_cast<int>(random() % most); n > 0; n--) text += fragments[random() % fragments.size()];
  return text;
}

// Enough texts for them to take their weights from the table.
constexpr int many = 9000;

struct text_set {
  std::string what;
  std::vector<std::string> texts;
};

std::vector<text_set> text_sets() {
  std::mt19937 random(23);
  const std::vector<std::string> words = {"report", "\xc3\xa9t\xc3\xa9", "IMG", "img", "_", "-",
                                          "\xe6\x97\xa5\xe6\x9c\xac", "Z\xc3\xbcrich", "v2", "."};
  const std::vector<std::string> letters = {"a", "b", "Q", "z", "7", "\xc3\xa9", "\xce\xa9",
                                            "\xe4\xb8\xad", ".", " "};
  const std::vector<std::string> punctuation = {"a", "A", "1", " ", "-", "_", ".", "b"};
  // Czech "ch", Hungarian "cs", "dz" and "dzs", Danish "aa", and their
  // letters alone.
  const std::vector<std::string> contracting = {"c", "h", "ch", "s", "cs", "d", "z", "dzs", "a", "aa"};
  std::vector<text_set> sets = {{"words that share beginnings", {}},
                                {"random letters", {}},
                                {"case and punctuation", {}},
                                {"long shared beginnings and repeats", {}},
                                {"beginnings alike past the depth read", {}},
                                {"contractions after shared beginnings", {}}};
  for (int i = 0; i < many; i++) {
    sets[0].texts.push_back(random_text(random, words, 3) + std::to_string(random() % 1000) + ".jpg");
    sets[1].texts.push_back(random_text(random, letters, 16));
    sets[2].texts.push_back(random_text(random, punctuation, 5));
    // Alike for several pieces, with every tenth a repeat.
    std::string common(40, 'k');
    sets[3].texts.push_back(common + (i % 10 == 0 ? std::string("same") : random_text(random, punctuation, 3)));
    // Alike past the deepest piece read, so that only whole transforms tell.
    sets[4].texts.push_back(std::string(150, 'q') + random_text(random, letters, 4));
    // Shared beginnings of every length, so that the letters that may
    // contract meet the places where reading picks up again.
    sets[5].texts.push_back(std::string(random() % 14, 'k') + random_text(random, contracting, 6));
  }
  return sets;
}

class CollationSort : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!set_test_locale(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(CollationSort, EveryNeighbourFollowsStrcoll) {
  for (const text_set& set : text_sets()) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(set.what) + (reverse ? ", reversed" : ""));
      expect_sorted_as_strcoll(set.texts, reverse);
    }
  }
}

TEST_P(CollationSort, FewTexts) {
  expect_sorted_as_strcoll({}, false);
  expect_sorted_as_strcoll({"b"}, false);
  expect_sorted_as_strcoll({"1a", "1 A", "b", "1a", "B"}, false);
  expect_sorted_as_strcoll({"1a", "1 A", "b", "1a", "B"}, true);
}

// Texts alike in their primary weights that glibc's en_US.UTF-8 transforms
// order the other way round from strcoll, told apart within their first
// eight bytes.
TEST_P(CollationSort, TransformsThatDisagreeEarly) {
  const std::vector<std::string> texts = {"0\xef\xbd\x81", "0 \xc2\xaa", "0'\xe1\xb5\x83", "0a"};
  for (bool reverse : {false, true}) {
    expect_sorted_as_strcoll(texts, reverse);
    expect_sorted_as_strcoll({texts.rbegin(), texts.rend()}, reverse);
  }
}

// Contractions of three characters none of whose pairs is one (Breton
// "c'h", Hausa "''y", Uzbek "o''" and "g''"), among enough texts for the
// weight table, after texts that teach it their pairs.
TEST_P(CollationSort, ContractionsThatNoPairShows) {
  const std::vector<std::vector<std::string>> pairs = {
      {"c'h", "ci"}, {"''ya", "yz"}, {"o''", "oz"}, {"g''a", "gz"}, {"x.c'h", "x.ci"}};
  for (const std::vector<std::string>& pair : pairs) {
    std::vector<std::string> texts = {"c'a", "b'h", "a''", "''a", "o'", "'y", "g'"};
    texts.insert(texts.end(), pair.begin(), pair.end());
    for (int i = 0; i < 1022; i++) texts.push_back("f" + std::to_string(1000 + i));
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(pair[0] + (reverse ? ", reversed" : ""));
      expect_sorted_as_strcoll(texts, reverse);
    }
  }
}

// The comparisons of a sort of count texts by strcoll alone that a sort
// may make over them: half as many again.
size_t comparison_bound(size_t reference_calls) { return reference_calls + reference_calls / 2; }

// Sets of names built to defeat the fast path: all alike in their primary
// weights and told apart only by punctuation or case, where strxfrm and
// strcoll disagree; the same behind a long beginning of Hangul jamo,
// which the weight table does not hold, and names that share long
// beginnings of Thai, Latin letters, a dash and a byte that is no UTF-8.
// Each sort makes at most 1.5 times the strcoll calls of a sort by strcoll
// alone, and transforms no name.
std::vector<text_set> hostile_sets() {
  std::mt19937 random(41);
  const std::vector<std::string> punctuation = {".", "-", "_", " ", "'"};
  text_set accents{"decomposed accents and punctuation", {}};
  for (int i = 0; i < 2048; i++)
    accents.texts.push_back(std::string(i % 2 ? "e\xcc\x81 .a" : "e\xcc\x81.a") +
                            random_text(random, punctuation, 6));
  text_set cases{"letters in either case followed by $ or $-", {}};
  text_set jamo{"the same behind Hangul jamo", {}};
  std::string jamo_prefix;
  for (int i = 0; i < 20; i++) jamo_prefix += "\xe1\x84" + std::string(1, static_cast<char>(0x80 + random() % 18));
  for (unsigned bits = 0; bits < 1024; bits++) {
    std::string text;
    for (int k = 0; k < 5; k++) {
      unsigned two = (bits >> (2 * k)) & 3;
      text += static_cast<char>(((two & 1) ? 'A' : 'a') + k);
      text += (two & 2) ? "$-" : "$";
    }
    cases.texts.push_back(text);
    jamo.texts.push_back(jamo_prefix + text);
  }
  std::vector<text_set> sets = {accents, cases, jamo};
  const std::vector<std::string> thai = {"\xe0\xb8\x81", "\xe0\xb8\x82", "\xe0\xb8\xa1", "\xe0\xb9\x80"};
  const std::vector<std::string> letters = {"a", "b", "k", "z", "Q", "7"};
  const std::vector<std::pair<const char*, std::string>> beginnings = {
      {"Thai", ""}, {"Latin", std::string(200, 'k')}, {"a dash", std::string(60, 'k') + "\xe2\x80\x93"},
      {"a byte of no UTF-8", "\xff" + std::string(60, 'k')}};
  for (const auto& [what, beginning] : beginnings) {
    text_set set{std::string("a long beginning of ") + what, {}};  // NOLINT
    std::string start = beginning;
    for (int i = 0; start.empty() && i < 20; i++) start += thai[random() % thai.size()];
    for (int i = 0; i < 1024; i++)
      set.texts.push_back(start + random_text(random, start == beginning ? letters : thai, 5));
    sets.push_back(set);
  }
  return sets;
}

TEST(CollationSortBound, HostileNamesCostAtMostHalfAgainAStrcollSort) {
  if (!set_test_locale("en_US.UTF-8")) GTEST_SKIP() << "en_US.UTF-8 is not installed";
  for (const text_set& set : hostile_sets()) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(set.what) + (reverse ? ", reversed" : ""));
      std::vector<sort_item> reference = unsorted(set.texts.size());
      strcoll_calls = 0;
      sort_by_strcoll(reference.data(), reference.size(), {text_at, &set.texts}, reverse);
      size_t reference_calls = strcoll_calls;
      std::vector<sort_item> items = unsorted(set.texts.size());
      strcoll_calls = strxfrm_calls = 0;
      sort_by_collation(items.data(), items.size(), {text_at, &set.texts}, reverse);
      EXPECT_LE(strcoll_calls, comparison_bound(reference_calls));
      EXPECT_LE(strxfrm_calls, set.texts.size());
      EXPECT_EQ(indices(items), indices(reference));
    }
  }
  setlocale(LC_ALL, "C");
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationSort,
                         ::testing::Values("C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "cs_CZ.UTF-8",
                                           "hu_HU.UTF-8", "da_DK.UTF-8", "ja_JP.UTF-8",
                                           "zh_CN.UTF-8", "sah_RU.UTF-8", "br_FR.UTF-8", "br_FR",
                                           "br_FR@euro", "ha_NG.UTF-8", "uz_UZ.UTF-8", "uz_UZ",
                                           "uz_UZ.UTF-8@cyrillic"));

}  // namespace
