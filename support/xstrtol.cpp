// Number parsing with unit suffixes into 32-bit results, whatever the width
// of long on the platform.
// The precondition checks stay active in optimised builds as well.
#undef NDEBUG
#include "support/xstrtol.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Overflow shows as a wrapped product that no longer divides back to the
// value; the value changes only when the product is exact.
template <typename T>
int checked_multiply(T* value, T factor) {
  using U = std::make_unsigned_t<T>;
  T product = static_cast<T>(static_cast<U>(*value) * static_cast<U>(factor));
  if (product / factor != *value) return 1;
  *value = product;
  return 0;
}

template <typename T>
int checked_power(T* value, T base, int count) {
  for (int i = 0; i < count; i++)
    if (checked_multiply(value, base)) return 1;
  return 0;
}

// Exponent of the base for the power-of-base letters, or -1.
int power_of_letter(char letter) {
  switch (letter) {
    case 'k': return 1;
    case 'M': case 'm': return 2;
    case 'G': case 'g': return 3;
    case 'T': case 't': return 4;
    case 'P': return 5;
    case 'E': return 6;
    case 'Z': return 7;
    case 'Y': return 8;
    default: return -1;
  }
}

// Fixed multiplier of the other letters, or 0.
int fixed_multiplier(char letter) {
  switch (letter) {
    case 'b': return 512;
    case 'B': return 1024;
    case 'c': return 1;
    case 'w': return 2;
    default: return 0;
  }
}

// Both parsers: the C library converts, the result is narrowed to 32 bits
// with a range check, then an optional suffix scales it.
template <typename T>
scan_status scan_number(const char* text, char** end, int strtol_base, T* value,
                        const char* suffix_letters) {
  assert(0 <= strtol_base && strtol_base <= 36);
  char* own_end;
  if (!end) end = &own_end;

  if constexpr (std::is_unsigned_v<T>) {
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    if (*p == '-') return scan_invalid;
  }

  errno = 0;
  T number;
  if constexpr (std::is_unsigned_v<T>) {
    unsigned long wide = strtoul(text, end, strtol_base);
    if (errno != 0 || !std::in_range<T>(wide)) return scan_overflow;
    number = static_cast<T>(wide);
  } else {
    long wide = strtol(text, end, strtol_base);
    if (errno != 0 || !std::in_range<T>(wide)) return scan_overflow;
    number = static_cast<T>(wide);
  }
  if (*end == text) return scan_invalid;

  char letter = **end;
  if (!suffix_letters || letter == '\0') {
    *value = number;
    return scan_ok;
  }
  if (!strchr(suffix_letters, letter)) {
    *value = number;
    return scan_bad_suffix;
  }

  int suffix_length = 1;
  T base = 1024;
  if (strchr(suffix_letters, '0')) {
    if ((*end)[1] == 'B') {
      suffix_length = 2;
    } else if ((*end)[1] == 'D') {
      suffix_length = 2;
      base = 1000;
    }
  }

  int overflow;
  if (int exponent = power_of_letter(letter); exponent > 0) {
    overflow = multiply_power_or_fail(&number, base, exponent);
  } else if (int factor = fixed_multiplier(letter); factor > 0) {
    overflow = multiply_or_fail(&number, static_cast<T>(factor));
  } else {
    *value = number;
    return scan_bad_suffix;
  }
  if (overflow) return scan_overflow;
  *end += suffix_length;
  *value = number;
  return scan_ok;
}

}  // namespace

scan_status xstrtol(const char* text, char** end, int base, int32_t* value,
                    const char* suffix_letters) {
  return scan_number(text, end, base, value, suffix_letters);
}

scan_status xstrtoul(const char* text, char** end, int base, uint32_t* value,
                     const char* suffix_letters) {
  return scan_number(text, end, base, value, suffix_letters);
}

int multiply_or_fail(int32_t* value, int32_t factor) {
  return checked_multiply(value, factor);
}

int multiply_or_fail(uint32_t* value, uint32_t factor) {
  return checked_multiply(value, factor);
}

int multiply_power_or_fail(int32_t* value, int32_t base, int count) {
  return checked_power(value, base, count);
}

int multiply_power_or_fail(uint32_t* value, uint32_t base, int count) {
  return checked_power(value, base, count);
}
