// The number parsers against a reference that reads the same text with
// 64-bit and 128-bit arithmetic and judges the 32-bit range afterwards.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "fuzz_common.h"
#include "support/xstrtol.h"

static const char block_suffixes[] = "eEgGkKmMpPtTyYzZ0";

// Writes the value only on scan_ok, so the caller's starting 7 survives any failure. Text after
// the number is ignored: "12abc" gives 12.
static scan_status reference_signed(const char* text, int32_t* value) {
  char* end;
  errno = 0;
  long long wide = strtoll(text, &end, 0);
  if (errno != 0) return scan_overflow;
  if (end == text) return scan_invalid;
  if (wide < INT32_MIN || wide > INT32_MAX) return scan_overflow;
  *value = static_cast<int32_t>(wide);
  return scan_ok;
}

// Exponent of the base for a suffix letter, 0 if there is none: 'k' gives 1, 'm' and 'M' give 2,
// while 'K' gives 0. The test of letter is needed because strchr also finds the terminating NUL.
static int power_of(char letter) {
  const char* letters = "kMGTPEZY";
  const char* found = strchr(letters, letter == 'm' || letter == 'g' || letter == 't'
                                          ? toupper(letter) : letter);
  return letter && found ? static_cast<int>(found - letters) + 1 : 0;
}

static scan_status reference_unsigned(const char* text, uint32_t* value, size_t* used) {
  const char* start = text;
  while (isspace(static_cast<unsigned char>(*start))) start++;
  // strtoull accepts a minus sign and negates the result, so a negative number has to be refused
  // before the call.
  if (*start == '-') return scan_invalid;
  char* end;
  errno = 0;
  unsigned long long wide = strtoull(text, &end, 0);
  if (errno != 0) return scan_overflow;
  if (end == text) return scan_invalid;
  if (wide > UINT32_MAX) return scan_overflow;
  *used = static_cast<size_t>(end - text);
  if (*end == '\0') {
    *value = static_cast<uint32_t>(wide);
    return scan_ok;
  }
  int power = strchr(block_suffixes, *end) ? power_of(*end) : 0;
  if (power == 0) {
    *value = static_cast<uint32_t>(wide);
    return scan_bad_suffix;
  }
  // A second letter picks the base and is counted as used: "2kB" is 2048 and "2kD" is 2000, three
  // characters each.
  unsigned base = end[1] == 'D' ? 1000 : 1024;
  size_t suffix_length = end[1] == 'D' || end[1] == 'B' ? 2 : 1;
  // Cannot overflow: a 32-bit value times 1024 to the eighth stays below 2 to the 112th.
  unsigned __int128 scaled = wide;
  for (int i = 0; i < power; i++) scaled *= base;
  if (scaled > UINT32_MAX) return scan_overflow;
  *value = static_cast<uint32_t>(scaled);
  *used += suffix_length;
  return scan_ok;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = text_of(data, size);
  // Both sides start from the same 7, so the comparison below also catches a parser that stores
  // something on failure.
  int32_t expected_signed = 7, got_signed = 7;
  scan_status want = reference_signed(text.c_str(), &expected_signed);
  FUZZ_CHECK(xstrtol(text.c_str(), nullptr, 0, &got_signed, nullptr) == want);
  FUZZ_CHECK(got_signed == expected_signed);

  uint32_t expected_unsigned = 7, got_unsigned = 7;
  size_t used = 0;
  char* end = nullptr;
  want = reference_unsigned(text.c_str(), &expected_unsigned, &used);
  FUZZ_CHECK(xstrtoul(text.c_str(), &end, 0, &got_unsigned, block_suffixes) == want);
  // A bad suffix still delivers the number before it, so the value is compared there too; the end
  // position is compared only on success.
  if (want == scan_ok || want == scan_bad_suffix) FUZZ_CHECK(got_unsigned == expected_unsigned);
  if (want == scan_ok) FUZZ_CHECK(end == text.c_str() + used);
  return 0;
}
