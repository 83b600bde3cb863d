#include "support/collation_key.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collation_sort.h"
#include "tests/support/test_locale.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// Names that share long beginnings, differ in case, accents and scripts,
// and end early, so that pieces beyond the first bytes matter too.
const std::vector<std::string> samples = {
    "",         "a",          "A",          "ab",          "a-b",       "a_b",
    "abcdefgh", "abcdefghi",  "abcdefghij", "abcdefghiJ",  "abcdefgh.x", "Zeta",
    "zeta",     "\xc3\xa9t\xc3\xa9", "ete",  "\xce\xa9mega", "\xe4\xb8\xad\xe6\x96\x87", "10",
    "9",        "file10.txt", "file1.txt",  "\xff\xfe bad", std::string(600, 'q')};

// Where two pieces at the same offset differ, after equal earlier bytes,
// their order is the texts' order.
void expect_pieces_agree(uint64_t (*piece)(const char*, size_t, int),
                         int (*compare)(const char*, const char*), int spare_bits) {
  for (const std::string& a : samples) {
    for (const std::string& b : samples) {
      int expected = sign(compare(a.c_str(), b.c_str()));
      // Offsets are checked while all earlier key bytes agree.
      for (size_t skip = 0; skip <= 16; skip += 8) {
        uint64_t pa = piece(a.c_str(), skip, spare_bits);
        uint64_t pb = piece(b.c_str(), skip, spare_bits);
        if (pa != pb) {
          EXPECT_EQ(pa < pb ? -1 : 1, expected) << '"' << a << "\" \"" << b << "\" at " << skip;
          break;
        }
        if (piece(a.c_str(), skip, 0) != piece(b.c_str(), skip, 0)) break;
      }
    }
  }
}

int bytes(const char* a, const char* b) { return strcmp(a, b); }

// The whole transform of a text, from strxfrm itself.
std::string whole_transform(const std::string& text) {
  std::string transform(strxfrm(nullptr, text.c_str(), 0) + 1, '\0');
  transform.resize(strxfrm(transform.data(), text.c_str(), transform.size()));
  return transform;
}

class CollationKey : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

// The primary prefix is the transform's beginning, up to its first level
// end or the capacity; where two prefixes differ, their order is strcoll's.
TEST_P(CollationKey, PrimaryPrefixesBeginTheTransformAndOrderAsStrcoll) {
  for (const std::string& a : samples) {
    std::string transform = whole_transform(a);
    const char* key = transform.c_str();
    for (size_t capacity : {size_t{4}, size_t{28}, size_t{600}}) {
      unsigned char prefix[600];
      size_t length = primary_prefix(a.c_str(), prefix, capacity);
      ASSERT_LE(length, capacity);
      EXPECT_EQ(memcmp(prefix, key, length), 0) << '"' << a << '"';
      const void* level_end = memchr(prefix, collation_level_end, length);
      bool ended = length > 0 && prefix[length - 1] == collation_level_end;
      EXPECT_TRUE(level_end == nullptr || ended) << '"' << a << "\" goes on past a level end";
      if (!ended) {
        EXPECT_TRUE(length == capacity || length == strlen(key)) << '"' << a << '"';
      }
    }
    unsigned char a_prefix[64];
    size_t a_length = primary_prefix(a.c_str(), a_prefix, sizeof a_prefix);
    for (const std::string& b : samples) {
      unsigned char b_prefix[64];
      size_t b_length = primary_prefix(b.c_str(), b_prefix, sizeof b_prefix);
      size_t k = 0;
      while (k < a_length && k < b_length && a_prefix[k] == b_prefix[k]) k++;
      if (k == a_length || k == b_length) continue;
      EXPECT_EQ(a_prefix[k] < b_prefix[k] ? -1 : 1, sign(strcoll(a.c_str(), b.c_str())))
          << '"' << a << "\" \"" << b << '"';
    }
  }
}

TEST_P(CollationKey, BytePiecesOrderAsStrcmp) {
  for (int spare_bits : {0, 20}) expect_pieces_agree(byte_piece, bytes, spare_bits);
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationKey,
                         ::testing::Values("C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"));

TEST(BytePiece, PacksBigEndianAndClearsSpareBits) {
  EXPECT_EQ(byte_piece("ab", 0, 0), 0x6162000000000000ull);
  EXPECT_EQ(byte_piece("abcdefghij", 0, 0), 0x6162636465666768ull);
  EXPECT_EQ(byte_piece("abcdefghij", 8, 0), 0x696a000000000000ull);
  EXPECT_EQ(byte_piece("abcdefghij", 16, 0), 0u);
  EXPECT_EQ(byte_piece("abcdefghij", 0, 16), 0x6162636465660000ull);
  EXPECT_EQ(byte_piece("abcdefghij", 0, 64), 0u);
}

// Byte order for C, POSIX and C.UTF-8 (no collation rules; strcoll in the
// reference build), not for locales with rules; asked again after the
// locale changes.
TEST(CollationIsByteOrder, OnlyForLocalesWithoutCollationRules) {
  const struct {
    const char* locale;
    bool byte_order;
  } rows[] = {{"C", true},      {"en_US.UTF-8", false}, {"C.UTF-8", !reference_name_order},
              {"POSIX", true},  {"de_DE.UTF-8", false}, {"C.UTF-8", !reference_name_order},
              {"br_FR", false}};
  for (const auto& row : rows) {
    if (!set_test_locale(row.locale)) continue;
    EXPECT_EQ(collation_is_byte_order(), row.byte_order) << row.locale;
  }
  setlocale(LC_ALL, "C");
}

// What taking C.UTF-8 for byte order rests on: its strcoll orders any two
// texts, valid UTF-8 or not, as strcmp does.
TEST(CollationIsByteOrder, StrcollOfCUtf8ComparesBytes) {
  if (!set_test_locale("C.UTF-8")) GTEST_SKIP() << "C.UTF-8 is not installed";
  const std::vector<std::string> pieces = {"a", "B", "z", "0", "-", ".", " ", "~", "\xc3\xa9",
                                           "\xc3\x89", "\xe6\x97\xa5", "\xf0\x9f\x98\x80",
                                           "\xff", "\x80", "\xc3", "\x01", "\x7f"};
  std::mt19937 random(43);
  for (int i = 0; i < 20000; i++) {
    std::string a, b;
    for (int n = static_cast<int>(random() % 6); n > 0; n--) a += pieces[random() % pieces.size()];
    for (int n = static_cast<int>(random() % 6); n > 0; n--) b += pieces[random() % pieces.size()];
    int bytes = strcmp(a.c_str(), b.c_str()), collated = strcoll(a.c_str(), b.c_str());
    ASSERT_EQ((bytes > 0) - (bytes < 0), (collated > 0) - (collated < 0)) << a << " | " << b;
  }
  setlocale(LC_ALL, "C");
}

}  // namespace
