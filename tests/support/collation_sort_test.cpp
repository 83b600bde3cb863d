#include "support/collation_sort.h"

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* text_at(uint32_t index, const void* context) {
  return (*static_cast<const std::vector<std::string>*>(context))[index].c_str();
}

// Sorts texts and checks the result against strcoll: every index once,
// every neighbour in order, equal texts in index order.
void expect_sorted_as_strcoll(const std::vector<std::string>& texts, bool reverse) {
  std::vector<sort_item> items(texts.size());
  for (size_t i = 0; i < items.size(); i++) items[i] = {0, static_cast<uint32_t>(i)};
  sort_by_collation(items.data(), items.size(), {text_at, &texts}, reverse);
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

std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces, int most) {
  std::string text;
  for (int n = 1 + static_cast<int>(random() % most); n > 0; n--) text += pieces[random() % pieces.size()];
  return text;
}

// Enough texts for them to take their weights from the table.
constexpr int many = 9000;

struct text_set {
  const char* what;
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
    if (!setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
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

INSTANTIATE_TEST_SUITE_P(Locales, CollationSort,
                         ::testing::Values("C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "cs_CZ.UTF-8",
                                           "hu_HU.UTF-8", "da_DK.UTF-8"));

}  // namespace
