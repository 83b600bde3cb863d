// Size formatting: an unsigned count in one unit shown as decimal text in
// another, as plain output blocks or in human-readable units.
#pragma once
#include <cstdint>

enum size_rounding : int {
  rounding_floor = -1,
  rounding_nearest = 0,
  rounding_ceiling = 1,
};

// Bytes a caller's buffer must hold.
inline constexpr int size_text_capacity = 33;

// Text of value (in from_unit bytes) in to_unit bytes; a negative to_unit
// (-1024, -1000) selects human-readable output with that base. Returns a
// pointer into buffer, which the caller must use instead of buffer itself.
char* format_size(uint64_t value, char* buffer, int32_t from_unit, int32_t to_unit,
                  size_rounding rounding);
char* format_size_nearest(uint64_t value, char* buffer, int32_t from_unit, int32_t to_unit);

// The floating fallback's rounding of x to a whole number.
double apply_rounding(size_rounding rounding, double x);
