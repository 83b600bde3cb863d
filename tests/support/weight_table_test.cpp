#include "support/weight_table.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/utf8.h"
#include "tests/support/test_locale.h"

#include "support/collation_key.h"

namespace {

// Fragments of text: accents, punctuation, controls, the letters of
// contractions (Czech "ch", Hungarian "cs", "dzs", "ccs", Danish "aa",
// Cyrillic "И" and a combining breve, Yakut "дь", "L·", Arabic with a
// combining hamza, Breton "c'h", Hausa "''y", Uzbek "o''" and "g''"),
// Greek, Hebrew, CJK, kana and full-width forms.
const std::vector<std::string> fragments = {
    "a", "c", "h", "s", "d", "z", "y", "o", "g", "'", "A", "C", "H", "0", "9", " ", "_", "-", ".", "~",
    "\x01", "\x7f", "\xc3\xa9", "\xc3\x89", "\xc3\xbc", "\xc3\x9f", "\xc5\x82", "\xc8\x99",
    "\xc9\x8f", "\xc4\x8d", "\xe6\x97\xa5", "\xe6\x9c\xac", "\xe3\x83\x87", "\xe3\x83\xbc",
    "\xe3\x80\x81", "\xef\xbc\xa1", "\xe3\x81\x8b", "\xce\xb1", "\xd0\x98", "\xcc\x86",
    "\xd0\xb4", "\xd1\x8c", "\xd7\x90", "\xd9\x89", "\xd9\x94", "\xc2\xb7", "L"};

// Each locale with a table started afresh, its pairs checked by the texts
// that hold them alone, or also by rows (as for a large directory).
class WeightTable : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  void SetUp() override {
    setlocale(LC_ALL, "C");
    prepare_weight_table();
    if (!set_test_locale(locale())) GTEST_SKIP() << locale() << " is not installed";
    prepare_weight_table(std::get<1>(GetParam()) ? 1u << 20 : 0);
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
  static const char* locale() { return std::get<0>(GetParam()); }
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
    for (int n = 1 + static_cast<int>(random() % 30); n > 0; n--) text += fragments[random() % fragments.size()];
    for (size_t capacity : {size_t{3}, size_t{28}, size_t{200}}) {
      unsigned char expected[200], built[200];
      size_t expected_length = primary_prefix(text.c_str(), expected, capacity);
      size_t built_length = 0;
      if (!table_primary_prefix(text.c_str(), built, capacity, &built_length)) continue;
      answered += capacity == 28;
      ASSERT_EQ(std::string(built, built + built_length),
                std::string(expected, expected + expected_length))
          << locale() << " \"" << text << "\" " << capacity;
    }
  }
  if (std::string(locale()) == "en_US.UTF-8") {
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
    for (int n = 1 + static_cast<int>(random() % 20); n > 0; n--) text += fragments[random() % fragments.size()];
    unsigned char whole[64];
    size_t whole_length;
    if (!table_primary_prefix(text.c_str(), whole, 40, &whole_length)) continue;
    size_t weights = random() % 24;
    weight_mark mark = table_weight_mark(text.c_str(), {}, weights);
    ASSERT_LE(mark.weights, weights);
    ASSERT_LE(mark.bytes, text.size());
    std::string other = text.substr(0, mark.bytes);
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; n--) other += fragments[random() % fragments.size()];
    for (const std::string& reader : {text, other}) {
      unsigned char expected[64], resumed[64];
      size_t expected_length, resumed_length;
      bool from_start = table_primary_prefix(reader.c_str(), expected, 40, &expected_length);
      bool from_mark = table_primary_prefix(reader.c_str(), resumed, 40, &resumed_length, mark);
      ASSERT_EQ(from_mark, from_start) << locale() << " \"" << reader << "\" " << mark.bytes;
      if (!from_mark) continue;
      ASSERT_EQ(resumed_length, expected_length);
      EXPECT_EQ(std::string(resumed + mark.weights, resumed + resumed_length),
                std::string(expected + mark.weights, expected + expected_length))
          << locale() << " \"" << reader << "\" " << mark.bytes;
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

// The folder of glibc's locale sources, which the locales package installs.
constexpr char locale_sources[] = "/usr/share/i18n/locales/";

// The collating elements (contractions) of a locale's source, with those
// of the sources its collation copies, each as its characters.
void collect_elements(const std::string& source, std::set<std::u32string>* elements, int depth) {
  std::ifstream file(locale_sources + source);
  if (!file || depth > 8) return;
  const std::regex element(R"re(^collating-element\s+\S+\s+from\s+"([^"]*)")re");
  const std::regex copied(R"re(^(copy|include)\s+"([^"]+)")re");
  const std::regex character("<U([0-9A-Fa-f]+)>|([^<])");
  bool in_collation = false;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("LC_COLLATE", 0) == 0) in_collation = true;
    if (line.rfind("END LC_COLLATE", 0) == 0) in_collation = false;
    std::smatch match;
    if (in_collation && std::regex_search(line, match, copied)) {
      collect_elements(match[2], elements, depth + 1);
    } else if (std::regex_search(line, match, element)) {
      std::u32string characters;
      std::string from = match[1];
      for (std::sregex_iterator c(from.begin(), from.end(), character), end; c != end; ++c)
        characters += (*c)[1].matched ? static_cast<char32_t>(std::stoul((*c)[1], nullptr, 16))
                                      : static_cast<char32_t>((*c)[2].str()[0]);
      elements->insert(characters);
    }
  }
}

// A character the table may hold in a locale, as its text there.
bool held_text(char32_t c, bool utf8, std::string* text) {
  if (c < 0x80) {
    *text += static_cast<char>(c);
    return c != 0;
  }
  bool held = c < 0x800 || (c >= 0x3000 && c < 0xA000) || (c >= 0xFF00 && c < 0xFFF0);
  if (!utf8 || !held) return false;
  char bytes[4];
  text->append(bytes, encode_utf8(c, bytes));
  return true;
}

// Where the table answers for a text, its prefix is primary_prefix's.
void expect_prefix_of_transform(const std::string& text) {
  unsigned char expected[28], built[28];
  size_t expected_length = primary_prefix(text.c_str(), expected, sizeof expected);
  size_t built_length = 0;
  if (!table_primary_prefix(text.c_str(), built, sizeof built, &built_length)) return;
  EXPECT_EQ(std::string(built, built + built_length), std::string(expected, expected + expected_length))
      << '"' << text << '"';
}

// The pairs of the characters weighed first are kept apart from the rest:
// pairs of two of them, of one of them and a later one, and of two later
// ones (Latin, or of other scripts) are all served as the transform gives
// them, and a contraction of characters weighed late (Czech "ch", Yakut
// "дь") is still left to it.
TEST(WeightTablePlaces, PairsOfCharactersWeighedEarlyAndLate) {
  for (const char* locale : {"en_US.UTF-8", "cs_CZ.UTF-8", "sah_RU.UTF-8"}) {
    // A locale of its own first, so that the table starts afresh.
    setlocale(LC_ALL, "C");
    prepare_weight_table();
    if (!set_test_locale(locale)) continue;
    prepare_weight_table();
    std::vector<std::string> early,
        late = {"c", "h", "\xd0\xb4", "\xd1\x8c", "a", "\xc3\xa9", "\xc4\x8d"};
    // More characters weighed than are numbered, then the late ones, then
    // the pairs of the first numbered: a late pair kept in the place of an
    // early one would be served on its word.
    unsigned char prefix[28];
    size_t length = 0;
    std::vector<std::string> cjk;
    for (char32_t c = 0x4E00; c < 0x4E00 + 256; c++) {
      std::string text;
      ASSERT_TRUE(held_text(c, true, &text));
      table_primary_prefix(text.c_str(), prefix, sizeof prefix, &length);
      (c < 0x4E00 + 100 ? early : cjk).push_back(text);
    }
    for (const std::string& text : late) table_primary_prefix(text.c_str(), prefix, sizeof prefix, &length);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) expect_prefix_of_transform(early[i] + early[j]);
    late.insert(late.end(), cjk.begin(), cjk.end());
    std::mt19937 random(41);
    for (int i = 0; i < 4000; i++) {
      std::string text;
      for (int n = 2 + static_cast<int>(random() % 6); n > 0; n--) {
        const std::vector<std::string>& from = random() % 2 ? early : late;
        text += from[random() % 5 == 0 ? random() % from.size() : random() % 7];
      }
      expect_prefix_of_transform(text);
    }
    if (strcmp(locale, "cs_CZ.UTF-8") == 0) {
      EXPECT_FALSE(table_primary_prefix("chata", prefix, sizeof prefix, &length));
    } else if (strcmp(locale, "sah_RU.UTF-8") == 0) {
      EXPECT_FALSE(table_primary_prefix("\xd0\xb4\xd1\x8c\xd0\xb0", prefix, sizeof prefix, &length));
    } else {
      EXPECT_TRUE(table_primary_prefix(("ch" + late.back() + early[0]).c_str(), prefix,
                                       sizeof prefix, &length));
    }
  }
  setlocale(LC_ALL, "C");
}

// Every contraction of the locale's sources that the table could meet,
// after the table has learnt its pairs and its neighbours from texts of
// their own, is never served with weights other than the transform's:
// this holds the table to the facts it takes from the locale's data (a
// contraction of more than two characters holds a pair that is one, or
// characters of no primary weight, and none is longer than four).
TEST_P(WeightTable, EveryContractionOfTheSourcesIsLeftToTheTransform) {
  std::string name = locale();
  size_t codeset = name.find('.');
  if (codeset != std::string::npos) {
    size_t modifier = name.find('@');
    name = name.substr(0, codeset) + (modifier == std::string::npos ? "" : name.substr(modifier));
  }
  if (name == "C") return;
  std::ifstream source(locale_sources + name);
  if (!source) {
    const char* ci = getenv("CI");
    if (ci && strcmp(ci, "true") == 0) ADD_FAILURE() << "no source for " << name;
    GTEST_SKIP() << "no source for " << name << " in " << locale_sources;
  }
  std::set<std::u32string> elements;
  collect_elements(name, &elements, 0);
  bool utf8 = name == locale() ? false : std::string(locale()).find("UTF-8") != std::string::npos;
  for (const std::u32string& characters : elements) {
    std::string element;
    bool held = characters.size() > 1;
    for (char32_t c : characters) held = held && held_text(c, utf8, &element);
    if (!held) continue;
    std::vector<std::string> parts;
    for (char32_t c : characters) {
      parts.emplace_back();
      held_text(c, utf8, &parts.back());
    }
    for (size_t k = 0; k + 1 < parts.size(); k++) {
      for (const std::string& teacher : {parts[k] + parts[k + 1], "a" + parts[k] + parts[k + 1] + "a"}) {
        unsigned char prefix[28];
        size_t length;
        table_primary_prefix(teacher.c_str(), prefix, sizeof prefix, &length);
      }
    }
    for (const std::string& text : {element, "a" + element, element + "a", "ka" + element + "bz"})
      expect_prefix_of_transform(text);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, WeightTable,
                         ::testing::Combine(::testing::Values("en_US.UTF-8", "de_DE.UTF-8",
                                                              "cs_CZ.UTF-8", "hu_HU.UTF-8",
                                                              "da_DK.UTF-8", "ja_JP.UTF-8",
                                                              "zh_CN.UTF-8", "sah_RU.UTF-8",
                                                              "C.UTF-8", "br_FR.UTF-8", "br_FR",
                                                              "br_FR@euro", "ha_NG.UTF-8",
                                                              "uz_UZ.UTF-8", "uz_UZ",
                                                              "uz_UZ.UTF-8@cyrillic"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<WeightTable::ParamType>& case_info) {
                           std::string name = std::get<0>(case_info.param);
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + (std::get<1>(case_info.param) ? "_rows" : "");
                         });

}  // namespace
