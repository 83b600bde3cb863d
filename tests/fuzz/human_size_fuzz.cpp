// format_size on its exact path against a reference that computes the
// shown value from the exact quotient in 128-bit arithmetic.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "support/human_size.h"

using u128 = unsigned __int128;

// Whether to raise the whole amount: the fraction is told by its tenths
// digit and whether what lies below that digit is nothing, less than half
// a tenth, exactly half or more.
static bool raise(size_rounding rounding, u128 amount, u128 remainder, u128 divisor,
                  int* tenths_out = nullptr) {
  u128 tenths = remainder * 10 / divisor;
  u128 below = remainder * 10 % divisor;
  int klass = below == 0 ? 0 : 2 * below < divisor ? 1 : 2 * below == divisor ? 2 : 3;
  if (tenths_out) *tenths_out = static_cast<int>(tenths);
  switch (rounding) {
    case rounding_ceiling: return remainder != 0;
    case rounding_floor: return false;
    case rounding_nearest:
      return tenths > 5 || (tenths == 5 && klass + static_cast<int>(amount % 2) > 2);
  }
  return false;
}

static std::string digits(u128 value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value);
  return text;
}

static std::string human(u128 bytes, unsigned base, size_rounding rounding) {
  const char* letters = "kMGTPEZY";
  int exponent = 0;
  u128 scale = 1;
  while (bytes / scale >= base && exponent < 8) {
    scale *= base;
    exponent++;
  }
  if (exponent == 0) return digits(bytes);
  u128 amount = bytes / scale;
  if (amount < 10) {
    // One decimal: round the value in tenths, halves to an even digit.
    u128 in_tenths = bytes * 10 / scale, rest = bytes * 10 % scale;
    bool up = rounding == rounding_ceiling ? rest != 0
              : rounding == rounding_floor ? false
              : 2 * rest > scale || (2 * rest == scale && in_tenths % 2 == 1);
    in_tenths += up;
    if (in_tenths < 100)
      return digits(in_tenths / 10) + "." + digits(in_tenths % 10) + letters[exponent - 1];
    amount = 10;
  } else {
    // The fraction of the tenths digit as the whole-number step sees it.
    u128 fraction = bytes % scale;
    amount += raise(rounding, amount, fraction, scale);
  }
  if (amount == base && exponent < 8) return std::string("1.0") + letters[exponent];
  return digits(amount) + letters[exponent - 1];
}

static std::string plain(u128 bytes, u128 unit, size_rounding rounding) {
  return digits(bytes / unit + raise(rounding, bytes / unit, bytes % unit, unit));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  uint64_t value;
  memcpy(&value, data, sizeof value);
  static const int32_t from_units[] = {1, 512};
  static const int32_t to_units[] = {-1024, -1000, 1, 512, 1024, 2048, 256, 4096};
  int32_t from = from_units[data[8] & 1];
  int32_t to = to_units[(data[8] >> 1) & 7];
  auto rounding = static_cast<size_rounding>(static_cast<int>(data[9] % 3) - 1);
  if (data[9] & 0x80) value >>= (data[9] >> 3) & 63;  // small values too

  char buffer[size_text_capacity];
  std::string got = format_size(value, buffer, from, to, rounding);
  u128 bytes = static_cast<u128>(value) * static_cast<u128>(from);
  std::string want;
  if (to < 0) {
    if (bytes >> 64) return 0;  // products past 64 bits take the floating path
    want = human(bytes, static_cast<unsigned>(-to), rounding);
  } else if (to <= from || to % from == 0) {
    if (to <= from && (bytes >> 64)) return 0;
    want = plain(bytes, static_cast<u128>(to), rounding);
  } else {
    return 0;
  }
  if (got != want) {
    fprintf(stderr, "value %llu from %d to %d rounding %d: got %s, want %s\n",
            static_cast<unsigned long long>(value), from, to, static_cast<int>(rounding),
            got.c_str(), want.c_str());
    abort();
  }
  return 0;
}
