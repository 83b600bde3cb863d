// Number parsing with optional unit suffixes, into 32-bit results.
#pragma once
#include <cstdint>

enum scan_status : int {
  scan_ok = 0,
  scan_invalid = 1,
  scan_bad_suffix = 2,
  scan_overflow = 3,
};

// Reads the leading number of text in base (0: C conventions). With
// suffix_letters, a following unit letter from that set scales the value;
// a '0' in the set enables the second letters B and D. end, when given,
// receives where reading stopped.
scan_status xstrtol(const char* text, char** end, int base, int32_t* value,
                    const char* suffix_letters);
scan_status xstrtoul(const char* text, char** end, int base, uint32_t* value,
                     const char* suffix_letters);

// value *= factor in place; returns 1 (value unchanged) on 32-bit overflow.
int multiply_or_fail(int32_t* value, int32_t factor);
int multiply_or_fail(uint32_t* value, uint32_t factor);
// value *= base, count times, stopping at the first overflow (returns 1).
int multiply_power_or_fail(int32_t* value, int32_t base, int count);
int multiply_power_or_fail(uint32_t* value, uint32_t base, int count);
