#include "support/weight_table.h"

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collation_key.h"

namespace {

// Pieces of text: accents, punctuation, controls, the letters of
// contractions (Czech "ch", Hungarian "cs", "dzs", "ccs", Danish "aa",
// Cyrillic "И" and a combining breve, Yakut "дь", "L·", Arabic with a
// combining hamza), Greek, Hebrew, CJK, kana and full-width forms.
const std::vector<std::string> pieces = {
    "a", "c", "h", "s", "d", "z", "y", "A", "C", "H", "0", "9", " ", "_", "-", ".", "~",
    "\x01", "\x7f", "\xc3\xa9", "\xc3\x89", "\xc3\xbc", "\xc3\x9f", "\xc5\x82", "\xc8\x99",
    "\xc9\x8f", "\xc4\x8d", "\xe6\x97\xa5", "\xe6\x9c\xac", "\xe3\x83\x87", "\xe3\x83\xbc",
    "\xe3\x80\x81", "\xef\xbc\xa1", "\xe3\x81\x8b", "\xce\xb1", "\xd0\x98", "\xcc\x86",
    "\xd0\xb4", "\xd1\x8c", "\xd7\x90", "\xd9\x89", "\xd9\x94", "\xc2\xb7", "L"};

class WeightTable : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    prepare_weight_table();
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

// Wherever the table answers, its prefix is primary_prefix's, some texts
// longer than every capacity; in a locale with Latin weights it answers for
// most texts, and never for one that needs a contraction.
TEST_P(WeightTable, PrefixesAreThoseOfTheTransform) {
  std::mt19937 random(31);
  int answered = 0;
  const int texts = 20000;
  for (int i = 0; i < texts; i++) {
    std::string text;
    for (int n = 1 + static_cast<int>(random() % 30); n > 0; n--) text += pieces[random() % pieces.size()];
    for (size_t capacity : {size_t{3}, size_t{28}, size_t{200}}) {
      unsigned char expected[200], built[200];
      size_t expected_length = primary_prefix(text.c_str(), expected, capacity);
      size_t built_length = 0;
      if (!table_primary_prefix(text.c_str(), built, capacity, &built_length)) continue;
      answered += capacity == 28;
      ASSERT_EQ(std::string(built, built + built_length),
                std::string(expected, expected + expected_length))
          << GetParam() << " \"" << text << "\" " << capacity;
    }
  }
  if (std::string(GetParam()) == "en_US.UTF-8") {
    EXPECT_GT(answered, texts / 2);
  }
}

// Reading picked up at a mark of a text gives the bytes past the mark's
// weights that reading from the beginning gives, for the text itself and
// for another that begins with the same bytes and goes on differently
// (where a contraction may join the two parts).
TEST_P(WeightTable, ReadingPicksUpAtAMark) {
  std::mt19937 random(37);
  for (int i = 0; i < 5000; i++) {
    std::string text;
    for (int n = 1 + static_cast<int>(random() % 20); n > 0; n--) text += pieces[random() % pieces.size()];
    unsigned char whole[64];
    size_t whole_length;
    if (!table_primary_prefix(text.c_str(), whole, 40, &whole_length)) continue;
    size_t weights = random() % 24;
    weight_mark mark = table_weight_mark(text.c_str(), {}, weights);
    ASSERT_LE(mark.weights, weights);
    ASSERT_LE(mark.bytes, text.size());
    std::string other = text.substr(0, mark.bytes);
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; n--) other += pieces[random() % pieces.size()];
    for (const std::string& reader : {text, other}) {
      unsigned char expected[64], resumed[64];
      size_t expected_length, resumed_length;
      bool from_start = table_primary_prefix(reader.c_str(), expected, 40, &expected_length);
      bool from_mark = table_primary_prefix(reader.c_str(), resumed, 40, &resumed_length, mark);
      ASSERT_EQ(from_mark, from_start) << GetParam() << " \"" << reader << "\" " << mark.bytes;
      if (!from_mark) continue;
      ASSERT_EQ(resumed_length, expected_length);
      EXPECT_EQ(std::string(resumed + mark.weights, resumed + resumed_length),
                std::string(expected + mark.weights, expected + expected_length))
          << GetParam() << " \"" << reader << "\" " << mark.bytes;
    }
  }
}

TEST_P(WeightTable, OtherCharactersAreLeftToTheTransform) {
  unsigned char prefix[28];
  size_t length = 0;
  EXPECT_FALSE(table_primary_prefix("a\xea\xb0\x80", prefix, sizeof prefix, &length));  // Hangul
  EXPECT_FALSE(table_primary_prefix("a\xe0\xa4\x95", prefix, sizeof prefix, &length));  // Devanagari
  EXPECT_FALSE(table_primary_prefix("a\xf0\x9f\x98\x80", prefix, sizeof prefix, &length));
  EXPECT_FALSE(table_primary_prefix("a\xc3", prefix, sizeof prefix, &length));          // cut short
  EXPECT_FALSE(table_primary_prefix("a\xe6\x97", prefix, sizeof prefix, &length));
  EXPECT_FALSE(table_primary_prefix("a\xff", prefix, sizeof prefix, &length));
}

// Czech sorts "ch" as one letter after "h", and C.UTF-8's transform has no
// primary level: a text holding either is left to the transform.
TEST(WeightTableRefused, WhereCharactersDoNotAddUp) {
  unsigned char prefix[28];
  size_t length = 0;
  if (setlocale(LC_ALL, "cs_CZ.UTF-8")) {
    prepare_weight_table();
    EXPECT_FALSE(table_primary_prefix("chata", prefix, sizeof prefix, &length));
    EXPECT_TRUE(table_primary_prefix("hrad", prefix, sizeof prefix, &length));
  }
  if (setlocale(LC_ALL, "C.UTF-8")) {
    prepare_weight_table();
    EXPECT_FALSE(table_primary_prefix("hrad", prefix, sizeof prefix, &length));
  }
  setlocale(LC_ALL, "C");
}

INSTANTIATE_TEST_SUITE_P(Locales, WeightTable,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "cs_CZ.UTF-8",
                                           "hu_HU.UTF-8", "da_DK.UTF-8", "ja_JP.UTF-8",
                                           "zh_CN.UTF-8", "sah_RU.UTF-8", "C.UTF-8"));

}  // namespace
