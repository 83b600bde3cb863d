/*
 * Compares the prefixes that ascii_primary_prefix builds from its table with those primary_prefix
 * takes from the locale's transform, and checks which texts and locales the table refuses. Each
 * test sets a locale and asks ascii_weights_usable about it first; TearDown goes back to "C" for
 * the next test.
 */
#include "support/ascii_weights.h"

#include <clocale>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/collation_key.h"

namespace {

class AsciiWeights : public ::testing::Test {
 protected:
  void TearDown() override { setlocale(LC_ALL, "C"); }
  bool use(const char* locale) { return setlocale(LC_ALL, locale) != nullptr; }
};

// Random ASCII texts, control characters and punctuation included, some
// longer than every capacity: the table's prefixes are primary_prefix's.
TEST_F(AsciiWeights, PrefixesAreThoseOfTheTransform) {
  std::mt19937 random(31);
  for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    if (!use(locale)) continue;
    ASSERT_TRUE(ascii_weights_usable()) << locale;
    for (int i = 0; i < 20000; i++) {
      std::string text;
      // Every fourth text draws from all codes 1 to 127, zero being left out because it would end
      // the text; the others mix eleven characters so that case, digits and punctuation meet
      // often.
      for (int n = 1 + static_cast<int>(random() % 40); n > 0; n--)
        text += static_cast<char>(i % 4 == 0 ? 1 + random() % 127 : "aZ09 _-.~xY"[random() % 11]);
      for (size_t capacity : {size_t{3}, size_t{28}, size_t{100}}) {
        unsigned char expected[100], built[100];
        size_t expected_length = primary_prefix(text.c_str(), expected, capacity);
        size_t built_length = 0;
        ASSERT_TRUE(ascii_primary_prefix(text.c_str(), built, capacity, &built_length));
        ASSERT_EQ(std::string(built, built + built_length),
                  std::string(expected, expected + expected_length))
            << locale << " \"" << text << "\" " << capacity;
      }
    }
  }
}

TEST_F(AsciiWeights, OtherTextsAreLeftToTheTransform) {
  if (!use("en_US.UTF-8")) GTEST_SKIP() << "en_US.UTF-8 is not installed";
  ASSERT_TRUE(ascii_weights_usable());
  unsigned char prefix[28];
  size_t length = 0;
  EXPECT_FALSE(ascii_primary_prefix("caf\xc3\xa9", prefix, sizeof prefix, &length));
  // The last byte comes after 36 ASCII characters, beyond the 28 bytes of the prefix, and still
  // has to cause a refusal.
  EXPECT_FALSE(ascii_primary_prefix("abcdefghijklmnopqrstuvwxyz0123456789\xff", prefix, sizeof prefix, &length));
}

// Czech sorts "ch" as one letter after "h", and a transform of C.UTF-8
// has no primary level: the table serves neither.
TEST_F(AsciiWeights, RefusedWhereCharactersDoNotAddUp) {
  bool any = false;
  for (const char* locale : {"cs_CZ.UTF-8", "C.UTF-8"}) {
    if (!use(locale)) continue;
    any = true;
    EXPECT_FALSE(ascii_weights_usable()) << locale;
  }
  if (!any) GTEST_SKIP() << "neither cs_CZ.UTF-8 nor C.UTF-8 is installed";
}

}  // namespace
