#include "support/collation_key.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/text_arena.h"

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

int coll(const char* a, const char* b) { return strcoll(a, b); }
int bytes(const char* a, const char* b) { return strcmp(a, b); }

class CollationKey : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(CollationKey, PiecesOrderAsStrcoll) {
  for (int spare_bits : {0, 20, 40}) expect_pieces_agree(collation_piece, coll, spare_bits);
}

// Whole keys, the long sample's beyond the stack buffer too, order the
// samples as strcoll does.
TEST_P(CollationKey, WholeKeysOrderAsStrcoll) {
  static text_arena keys;  // chunks are kept for reuse, never freed
  for (const std::string& a : samples) {
    const char* a_key = collation_key(a.c_str(), &keys);
    for (const std::string& b : samples)
      EXPECT_EQ(sign(strcmp(a_key, collation_key(b.c_str(), &keys))),
                sign(strcoll(a.c_str(), b.c_str())))
          << '"' << a << "\" \"" << b << '"';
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

TEST(CollationIsByteOrder, OnlyForTheCAndPosixLocales) {
  ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
  EXPECT_TRUE(collation_is_byte_order());
  ASSERT_NE(setlocale(LC_ALL, "POSIX"), nullptr);
  EXPECT_TRUE(collation_is_byte_order());
  if (setlocale(LC_ALL, "en_US.UTF-8")) {
    EXPECT_FALSE(collation_is_byte_order());
  }
  setlocale(LC_ALL, "C");
}

}  // namespace
