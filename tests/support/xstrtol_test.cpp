/*
 * Checks the number readers xstrtol and xstrtoul and the overflow-checked multiplications
 * multiply_or_fail and multiply_power_or_fail. The larger tests are tables of scan_case rows: a
 * loop presets the value to a sentinel, reads the text in base 0, then compares the status, the
 * value and, where given, the end of reading. The sentinel shows whether a failed call left the
 * value alone: scan_invalid and scan_overflow store nothing, while scan_bad_suffix still stores
 * the number before the suffix.
 */
#include "support/xstrtol.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// The final '0' is no multiplier. It permits a second letter after the first: B keeps the powers
// of 1024 and D selects powers of 1000, so "5kB" is 5120 and "5kD" is 5000.
constexpr const char block_suffixes[] = "eEgGkKmMpPtTyYzZ0";
constexpr int end_not_checked = -1;

// One row of a table. T is the type of the stored value, so the same layout serves the signed and
// the unsigned reader.
template <typename T>
struct scan_case {
  const char* text;
  // With a null set, text after the number is no error: "80x" gives scan_ok and reading stops at
  // the x. With a set, an unknown letter there gives scan_bad_suffix.
  const char* suffixes;
  scan_status status;
  T value;         // expected stored value; the sentinel when none is stored
  int end_offset;  // where reading stopped, or end_not_checked
};

// No row expects a sentinel as a number that was read, so finding one afterwards means that
// nothing was stored.
constexpr int32_t signed_sentinel = -4242;
constexpr uint32_t unsigned_sentinel = 4242;

TEST(Xstrtol, NumbersWithoutSuffixes) {
  // The limits are tested from both sides: "-2G" is exactly INT32_MIN, while "2G" is 2147483648,
  // one more than an int32_t holds.
  const scan_case<int32_t> cases[] = {
      {"80", nullptr, scan_ok, 80, 2},
      {"80x", nullptr, scan_ok, 80, 2},
      {"0x50", nullptr, scan_ok, 80, 4},
      {"010", nullptr, scan_ok, 8, 3},
      {" 42", nullptr, scan_ok, 42, 3},
      {"+7", nullptr, scan_ok, 7, 2},
      {"-3", nullptr, scan_ok, -3, 2},
      {"", nullptr, scan_invalid, signed_sentinel, 0},
      {"x", nullptr, scan_invalid, signed_sentinel, 0},
      {"2147483648", nullptr, scan_overflow, signed_sentinel, end_not_checked},
      {"-2147483649", nullptr, scan_overflow, signed_sentinel, end_not_checked},
      {"99999999999999999999", nullptr, scan_overflow, signed_sentinel, end_not_checked},
      {"2147483647", nullptr, scan_ok, 2147483647, 10},
      {"-2147483648", nullptr, scan_ok, INT32_MIN, 11},
      // Signed values take suffixes too.
      {"-2k", block_suffixes, scan_ok, -2048, 3},
      {"-2G", block_suffixes, scan_ok, INT32_MIN, 3},
      {"2G", block_suffixes, scan_overflow, signed_sentinel, end_not_checked},
      {"3x", block_suffixes, scan_bad_suffix, 3, 1},
  };
  for (const auto& c : cases) {
    int32_t value = signed_sentinel;
    char* end = nullptr;
    // Base 0 takes the base from the prefix, so "0x50" is 80 and "010" is 8.
    EXPECT_EQ(xstrtol(c.text, &end, 0, &value, c.suffixes), c.status) << "\"" << c.text << "\"";
    EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    if (c.end_offset != end_not_checked) {
      EXPECT_EQ(end - c.text, c.end_offset) << c.text;
    }
  }
}

TEST(Xstrtoul, BlockSizeSuffixes) {
  // "4GD" is 4000000000 and fits, but "4G" is 4294967296, one too many for 32 bits; "8388608b"
  // reaches the same number with 512 as its multiplier. "0Y" is fine because zero times anything
  // stays zero. In "0x1e" the e is a hexadecimal digit, not a suffix. Text after a complete suffix
  // is left unread, as in "5kBx".
  const scan_case<uint32_t> cases[] = {
      {"5", block_suffixes, scan_ok, 5, 1},
      {"5k", block_suffixes, scan_ok, 5120, 2},
      {"5kB", block_suffixes, scan_ok, 5120, 3},
      {"5kD", block_suffixes, scan_ok, 5000, 3},
      {"5kBx", block_suffixes, scan_ok, 5120, 3},
      {"2m", block_suffixes, scan_ok, 2u << 20, 2},
      {"3G", block_suffixes, scan_ok, 3u << 30, 2},
      {"4GD", block_suffixes, scan_ok, 4000000000u, 3},
      {"5K", block_suffixes, scan_bad_suffix, 5, 1},
      {"5e", block_suffixes, scan_bad_suffix, 5, 1},
      {"5p", block_suffixes, scan_bad_suffix, 5, 1},
      {"5y", block_suffixes, scan_bad_suffix, 5, 1},
      {"5z", block_suffixes, scan_bad_suffix, 5, 1},
      {"5x", block_suffixes, scan_bad_suffix, 5, 1},
      {"5b", block_suffixes, scan_bad_suffix, 5, 1},
      {"0x1e", block_suffixes, scan_ok, 30, 4},
      {"0x1k", block_suffixes, scan_ok, 1024, 4},
      {"-5", block_suffixes, scan_invalid, unsigned_sentinel, end_not_checked},
      {" -5", block_suffixes, scan_invalid, unsigned_sentinel, end_not_checked},
      {"", block_suffixes, scan_invalid, unsigned_sentinel, end_not_checked},
      {"k", block_suffixes, scan_invalid, unsigned_sentinel, end_not_checked},
      {"4294967295", block_suffixes, scan_ok, 4294967295u, 10},
      {"4294967296", block_suffixes, scan_overflow, unsigned_sentinel, end_not_checked},
      {"4G", block_suffixes, scan_overflow, unsigned_sentinel, end_not_checked},
      {"1T", block_suffixes, scan_overflow, unsigned_sentinel, end_not_checked},
      {"1Y", block_suffixes, scan_overflow, unsigned_sentinel, end_not_checked},
      {"0Y", block_suffixes, scan_ok, 0, 2},
      // Without '0' in the set a second letter is not part of the suffix.
      {"5kB", "k", scan_ok, 5120, 2},
      {"5kD", "k", scan_ok, 5120, 2},
      // Letters with fixed multipliers, outside the block-size set.
      {"2b", "bBcw", scan_ok, 1024, 2},
      {"1B", "bBcw", scan_ok, 1024, 2},
      {"7c", "bBcw", scan_ok, 7, 2},
      {"3w", "bBcw", scan_ok, 6, 2},
      {"2bD", "bBcw0", scan_ok, 1024, 3},
      {"3wB", "bBcw0", scan_ok, 6, 3},
      {"8388608b", "bBcw", scan_overflow, unsigned_sentinel, end_not_checked},
      {"7", nullptr, scan_ok, 7, 1},
      {"7q", nullptr, scan_ok, 7, 1},
  };
  for (const auto& c : cases) {
    uint32_t value = unsigned_sentinel;
    char* end = nullptr;
    // Streaming a null char pointer is undefined, so a missing set is given a name in the message.
    EXPECT_EQ(xstrtoul(c.text, &end, 0, &value, c.suffixes), c.status)
        << "\"" << c.text << "\" with " << (c.suffixes ? c.suffixes : "no set");
    EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    if (c.end_offset != end_not_checked) {
      EXPECT_EQ(end - c.text, c.end_offset) << c.text;
    }
  }
}

TEST(Xstrtol, EndIsOptionalAndBaseIsHonoured) {
  int32_t value = 0;
  EXPECT_EQ(xstrtol("ff", nullptr, 16, &value, nullptr), scan_ok);
  EXPECT_EQ(value, 255);
  uint32_t unsigned_value = 0;
  // In base 36 the letter z is the digit 35, which makes "zz" 1295.
  EXPECT_EQ(xstrtoul("zz", nullptr, 36, &unsigned_value, nullptr), scan_ok);
  EXPECT_EQ(unsigned_value, 35u * 36 + 35);
  EXPECT_EQ(xstrtoul("12k", nullptr, 10, &unsigned_value, block_suffixes), scan_ok);
  EXPECT_EQ(unsigned_value, 12u * 1024);
}

// A result of 1 means overflow and leaves the number as it was; 0 means the product was stored.
// Doubling 1 << 30 goes one past INT32_MAX, while doubling its negative lands exactly on
// INT32_MIN.
TEST(MultiplyOrFail, SignedAndUnsignedRanges) {
  int32_t s = 1 << 30;
  EXPECT_EQ(multiply_or_fail(&s, 2), 1);
  EXPECT_EQ(s, 1 << 30);
  s = -(1 << 30);
  EXPECT_EQ(multiply_or_fail(&s, 2), 0);
  EXPECT_EQ(s, INT32_MIN);
  uint32_t u = 1u << 31;
  EXPECT_EQ(multiply_or_fail(&u, 1u), 0);
  EXPECT_EQ(multiply_or_fail(&u, 2u), 1);
  EXPECT_EQ(u, 1u << 31);
  u = 3;
  EXPECT_EQ(multiply_or_fail(&u, 1000u), 0);
  EXPECT_EQ(u, 3000u);
}

// Unlike multiply_or_fail, a failure here can leave a changed number, so a caller that still needs
// the original must keep a copy.
TEST(MultiplyPowerOrFail, StopsAtTheFirstOverflow) {
  uint32_t u = 1;
  EXPECT_EQ(multiply_power_or_fail(&u, 1024u, 3), 0);
  EXPECT_EQ(u, 1u << 30);
  u = 1;
  EXPECT_EQ(multiply_power_or_fail(&u, 1024u, 4), 1);
  EXPECT_EQ(u, 1u << 30);  // the three steps that fitted
  int32_t s = 3;
  // Two steps give 3000000; the third would give 3000000000, above INT32_MAX. Starting from 2, all
  // three fit. A power of 0 multiplies nothing and succeeds.
  EXPECT_EQ(multiply_power_or_fail(&s, 1000, 3), 1);
  EXPECT_EQ(s, 3000000);
  s = 2;
  EXPECT_EQ(multiply_power_or_fail(&s, 1000, 3), 0);
  EXPECT_EQ(s, 2000000000);
  s = 3;
  EXPECT_EQ(multiply_power_or_fail(&s, 1000, 0), 0);
  EXPECT_EQ(s, 3);
}

// The bases 37 and -1 lie just outside the accepted range. EXPECT_DEATH runs each call in a child
// process and looks for the condition in its error output, so the test program itself lives on.
TEST(XstrtolDeathTest, BaseOutOfRangeIsAProgrammingError) {
  int32_t value;
  uint32_t unsigned_value;
  EXPECT_DEATH(xstrtol("1", nullptr, 37, &value, nullptr),
               "0 <= strtol_base && strtol_base <= 36");
  EXPECT_DEATH(xstrtoul("1", nullptr, -1, &unsigned_value, nullptr),
               "0 <= strtol_base && strtol_base <= 36");
}

}  // namespace
