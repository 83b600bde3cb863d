// Size formatting. Exact integer arithmetic whenever the units divide one
// another and the scaled value fits in 64 bits, so that every digit shown is
// right; floating point only for the remaining cases.
#include "support/human_size.h"

#include <cstdio>

namespace {

const char size_suffixes[] = "\0kMGTPEZY";
constexpr int max_exponent = 8;

// What lies below the tenths digit of an exact quotient.
enum remainder_class : int {
  below_none = 0,
  below_half = 1,
  exactly_half = 2,
  above_half = 3,
};

int classify_remainder(uint64_t twice_remainder, uint64_t divisor) {
  if (twice_remainder == 0) return below_none;
  if (twice_remainder < divisor) return below_half;
  return twice_remainder == divisor ? exactly_half : above_half;
}

bool raise_tenths(size_rounding rounding, int tenths, int below) {
  if (rounding == rounding_ceiling) return below > below_none;
  if (rounding == rounding_nearest)
    return below == above_half || (below == exactly_half && tenths % 2 == 1);
  return false;
}

bool raise_whole(size_rounding rounding, uint64_t amount, int tenths, int below) {
  if (rounding == rounding_ceiling) return tenths + below > 0;
  if (rounding == rounding_nearest)
    return tenths > 5 || (tenths == 5 && below + static_cast<int>(amount % 2) > 2);
  return false;
}

// Used when the units do not divide one another or the product overflows:
// the text starts at the beginning of the buffer.
char* format_in_floating_point(uint64_t value, char* buffer, int32_t from_unit,
                               uint64_t output_unit, uint64_t base, size_rounding rounding) {
  double ratio = static_cast<double>(from_unit) / static_cast<double>(output_unit);
  double x = static_cast<double>(value) * ratio;
  if (base == 0) {
    snprintf(buffer, size_text_capacity, "%.0f", apply_rounding(rounding, x));
    return buffer;
  }
  double scale = static_cast<double>(base);
  int exponent = 1;
  while (scale * static_cast<double>(base) <= x && exponent < max_exponent) {
    scale *= static_cast<double>(base);
    exponent++;
  }
  double y = x / scale;
  char letter = size_suffixes[exponent];
  int length = snprintf(buffer, size_text_capacity, "%.1f%c",
                        apply_rounding(rounding, y * 10) / 10, letter);
  if (length > 4) snprintf(buffer, size_text_capacity, "%.0f%c", apply_rounding(rounding, y), letter);
  return buffer;
}

}  // namespace

double apply_rounding(size_rounding rounding, double x) {
  constexpr double two_to_64 = 18446744073709551616.0;
  if (rounding == rounding_nearest || x >= two_to_64) return x;
  uint64_t whole = static_cast<uint64_t>(x);
  if (rounding == rounding_ceiling && static_cast<double>(whole) != x) whole++;
  return static_cast<double>(whole);
}

// The exact path keeps the whole part, the tenths digit and a class of what
// lies below it, so each division by the base loses no information that the
// rounding needs. The text grows leftwards from the end of the buffer.
char* format_size(uint64_t value, char* buffer, int32_t from_unit, int32_t to_unit,
                  size_rounding rounding) {
  uint64_t base = to_unit < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(to_unit)) : 0;
  uint64_t output_unit = to_unit < 0 ? 1 : static_cast<uint64_t>(to_unit);
  uint64_t from = static_cast<uint64_t>(from_unit);

  char* p = buffer + size_text_capacity - 1;
  *p = '\0';
  uint64_t amount;
  int tenths = 0;
  int below = below_none;
  int exponent = 0;

  if (output_unit <= from) {
    if (from % output_unit != 0)
      return format_in_floating_point(value, buffer, from_unit, output_unit, base, rounding);
    uint64_t multiplier = from / output_unit;
    amount = value * multiplier;
    if (amount / multiplier != value)
      return format_in_floating_point(value, buffer, from_unit, output_unit, base, rounding);
  } else {
    if (from == 0 || output_unit % from != 0)
      return format_in_floating_point(value, buffer, from_unit, output_unit, base, rounding);
    uint64_t divisor = output_unit / from;
    uint64_t remainder = value % divisor;
    tenths = static_cast<int>(10 * remainder / divisor);
    below = classify_remainder(2 * (10 * remainder % divisor), divisor);
    amount = value / divisor;
  }

  bool lettered = false;
  if (base != 0 && amount >= base) {
    do {
      uint64_t r10 = amount % base * 10 + static_cast<uint64_t>(tenths);
      uint64_t r2 = 2 * (r10 % base) + static_cast<uint64_t>(below / 2);
      amount /= base;
      tenths = static_cast<int>(r10 / base);
      uint64_t with_previous = r2 + static_cast<uint64_t>(below);
      if (r2 < base)
        below = with_previous > 0 ? below_half : below_none;
      else
        below = with_previous > base ? above_half : exactly_half;
      exponent++;
    } while (amount >= base && exponent < max_exponent);
    *--p = size_suffixes[exponent];
    lettered = true;

    if (amount < 10) {
      if (raise_tenths(rounding, tenths, below)) {
        tenths++;
        below = below_none;
        if (tenths == 10) {
          tenths = 0;
          amount++;
        }
      }
      if (amount < 10) {
        *--p = static_cast<char>('0' + tenths);
        *--p = '.';
        tenths = 0;
        below = below_none;
      }
    }
  }

  if (raise_whole(rounding, amount, tenths, below)) {
    amount++;
    if (lettered && amount == base && exponent < max_exponent) {
      *p = size_suffixes[exponent + 1];
      *--p = '0';
      *--p = '.';
      amount = 1;
    }
  }

  do {
    *--p = static_cast<char>('0' + amount % 10);
    amount /= 10;
  } while (amount != 0);
  return p;
}

char* format_size_nearest(uint64_t value, char* buffer, int32_t from_unit, int32_t to_unit) {
  return format_size(value, buffer, from_unit, to_unit, rounding_nearest);
}
