// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/human_size.h"
#include <cstdio>
char* format_size(uint64_t v, char* b, int32_t f, int32_t t, size_rounding) { snprintf(b, size_text_capacity, "%llu", static_cast<unsigned long long>(t > 0 ? v * static_cast<uint64_t>(f) / static_cast<uint64_t>(t) : v * static_cast<uint64_t>(f))); return b; }
char* format_size_nearest(uint64_t v, char* b, int32_t f, int32_t t) { return format_size(v, b, f, t, rounding_nearest); }
double apply_rounding(size_rounding, double x) { return x; }
