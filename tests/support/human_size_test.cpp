/*
 * Checks the formatting of sizes as short text such as "1.5k" and as plain block counts. One table
 * of conversions is run twice, first for the text and then for where that text lies in the
 * caller's buffer. Further tests tie the nearest-rounding shortcut to the general function and
 * check the rounding helper on doubles, including values too large for 64 bits.
 */
#include "support/human_size.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// n must stay below 64, as a wider shift of a 64-bit value is undefined.
constexpr uint64_t two_to(int n) {
  return uint64_t{1} << n;
}
constexpr uint64_t max_value = UINT64_MAX;

// The value counts units of from_unit bytes. A positive to_unit asks for a plain count of units of
// that size, a negative one for a scaled number with a letter, using its magnitude as the base. So
// 3 units of 512 are 1536 bytes: "2" for 1024 rounded up, "1.5k" for -1024.
struct size_case {
  uint64_t value;
  int32_t from_unit;
  int32_t to_unit;
  size_rounding rounding;
  const char* expected;
};

// Many rows sit on either side of a rounding step. 1075 / 1024 is 1.0498 and gives "1.0k", while
// 1076 / 1024 is 1.0508 and gives "1.1k". Rounding can also carry into the next letter: 1048575 is
// one byte short of 1024k and becomes "1.0M", unless it is rounded down to "1023k".
const size_case size_cases[] = {
    // Powers of 1024, byte counts.
    {0, 1, -1024, rounding_nearest, "0"},
    {1, 1, -1024, rounding_nearest, "1"},
    {1023, 1, -1024, rounding_nearest, "1023"},
    {1024, 1, -1024, rounding_nearest, "1.0k"},
    {1075, 1, -1024, rounding_nearest, "1.0k"},
    {1076, 1, -1024, rounding_nearest, "1.1k"},
    {1536, 1, -1024, rounding_nearest, "1.5k"},
    {10239, 1, -1024, rounding_nearest, "10k"},
    {10240, 1, -1024, rounding_nearest, "10k"},
    {10760, 1, -1024, rounding_nearest, "10k"},
    {10804, 1, -1024, rounding_nearest, "11k"},
    {11776, 1, -1024, rounding_nearest, "11k"},
    {1048575, 1, -1024, rounding_nearest, "1.0M"},
    {1048576, 1, -1024, rounding_nearest, "1.0M"},
    {two_to(40), 1, -1024, rounding_nearest, "1.0T"},
    {two_to(63), 1, -1024, rounding_nearest, "8.0E"},
    {max_value, 1, -1024, rounding_nearest, "16E"},
    // Powers of 1000.
    {999, 1, -1000, rounding_nearest, "999"},
    {1000, 1, -1000, rounding_nearest, "1.0k"},
    {1050, 1, -1000, rounding_nearest, "1.0k"},
    {1150, 1, -1000, rounding_nearest, "1.2k"},
    {9949, 1, -1000, rounding_nearest, "9.9k"},
    {9950, 1, -1000, rounding_nearest, "10k"},
    {11500, 1, -1000, rounding_nearest, "11k"},
    {11550, 1, -1000, rounding_nearest, "12k"},
    {999999, 1, -1000, rounding_nearest, "1.0M"},
    {1234567, 1, -1000, rounding_nearest, "1.2M"},
    // The three roundings.
    {1537, 1, -1024, rounding_nearest, "1.5k"},
    {1537, 1, -1024, rounding_ceiling, "1.6k"},
    {1537, 1, -1024, rounding_floor, "1.5k"},
    {1048575, 1, -1024, rounding_ceiling, "1.0M"},
    {1048575, 1, -1024, rounding_floor, "1023k"},
    {1536, 1, -1024, rounding_ceiling, "1.5k"},
    {10241, 1, -1024, rounding_ceiling, "11k"},
    {10239, 1, -1024, rounding_floor, "9.9k"},
    // Block counts rounded up.
    {0, 512, 1024, rounding_ceiling, "0"},
    {1, 512, 1024, rounding_ceiling, "1"},
    {3, 512, 1024, rounding_ceiling, "2"},
    {5, 512, 1024, rounding_ceiling, "3"},
    {7, 512, 1, rounding_ceiling, "3584"},
    {3, 512, 256, rounding_ceiling, "6"},
    {6, 512, 1000, rounding_ceiling, "4"},
    {6, 512, 1000, rounding_nearest, "3"},
    {6, 512, 1000, rounding_floor, "3"},
    {1, 512, -1024, rounding_ceiling, "512"},
    {2, 512, -1024, rounding_ceiling, "1.0k"},
    {3, 512, -1024, rounding_ceiling, "1.5k"},
    {2047, 512, -1024, rounding_ceiling, "1.0M"},
    {2049, 512, -1024, rounding_ceiling, "1.1M"},
    // Block counts to 2048-byte blocks, halves to even.
    {2, 512, 2048, rounding_nearest, "0"},
    {3, 512, 2048, rounding_nearest, "1"},
    {6, 512, 2048, rounding_nearest, "1"},
    {7, 512, 2048, rounding_nearest, "2"},
    {10, 512, 2048, rounding_nearest, "2"},
    // Plain numbers.
    {12345, 1, 1, rounding_nearest, "12345"},
    {max_value, 1, 1, rounding_nearest, "18446744073709551615"},
    // The product overflows 64 bits: floating point, still with a letter.
    {two_to(60), 512, -1024, rounding_nearest, "512E"},
    {two_to(63), 512, -1024, rounding_nearest, "4.0Z"},
    {max_value, 512, -1000, rounding_nearest, "9.4Z"},
    {max_value, 512, 1, rounding_nearest, "9444732965739290427392"},
};

TEST(FormatSize, Table) {
  for (const size_case& c : size_cases) {
    char buffer[size_text_capacity];
    // Filled with a visible character so that a missing terminator or a byte left unwritten shows
    // up in the comparison.
    memset(buffer, '#', sizeof buffer);
    EXPECT_STREQ(format_size(c.value, buffer, c.from_unit, c.to_unit, c.rounding), c.expected)
        << c.value << " from " << c.from_unit << " to " << c.to_unit << " rounding "
        << c.rounding;
  }
}

TEST(FormatSize, ExactTextEndsAtTheEndOfTheBuffer) {
  for (const size_case& c : size_cases) {
    char buffer[size_text_capacity];
    char* text = format_size(c.value, buffer, c.from_unit, c.to_unit, c.rounding);
    // Two kinds of row are expected at the start of the buffer instead of its end: conversions
    // from 512 to 1000, where neither unit divides the other, and products past 64 bits, since
    // 2^60 * 512 is 2^69.
    bool exact = c.to_unit != 1000 && !(c.from_unit == 512 && c.value >= two_to(60));
    if (exact) {
      EXPECT_EQ(text + strlen(text), buffer + size_text_capacity - 1) << c.expected;
    } else {
      EXPECT_EQ(text, buffer) << c.expected;
    }
  }
  char buffer[size_text_capacity];
  // The largest value has 20 digits, so starting at offset 12 it fills bytes 12 to 31 and leaves
  // the last byte for the terminator.
  EXPECT_EQ(format_size(max_value, buffer, 1, 1, rounding_nearest), buffer + 12);
}

TEST(FormatSize, NearestIsTheNearestRounding) {
  const uint64_t values[] = {0, 1075, 1076, 10760, 11550, 1048575, max_value};
  for (uint64_t value : values) {
    // Two buffers are needed because the results point into them; with a shared one the second
    // call would overwrite the first text.
    char a[size_text_capacity], b[size_text_capacity];
    EXPECT_STREQ(format_size_nearest(value, a, 1, -1024),
                 format_size(value, b, 1, -1024, rounding_nearest));
  }
}

TEST(ApplyRounding, ModesAndLimits) {
  // 2^64 is exact as a double and is the first whole number a uint64_t cannot hold. Values from
  // there on must come back unchanged, not pass through an integer.
  const double two_to_64 = 18446744073709551616.0;
  // Nearest mode leaves the fraction in place; only floor and ceiling produce whole numbers here.
  EXPECT_EQ(apply_rounding(rounding_nearest, 2.5), 2.5);
  EXPECT_EQ(apply_rounding(rounding_floor, 2.9), 2.0);
  EXPECT_EQ(apply_rounding(rounding_ceiling, 2.1), 3.0);
  EXPECT_EQ(apply_rounding(rounding_ceiling, 2.0), 2.0);
  EXPECT_EQ(apply_rounding(rounding_floor, 0.0), 0.0);
  EXPECT_EQ(apply_rounding(rounding_ceiling, two_to_64 * 3.5), two_to_64 * 3.5);
  EXPECT_EQ(apply_rounding(rounding_floor, two_to_64), two_to_64);
}

}  // namespace
