// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/xstrtol.h"
#include <cstdlib>
scan_status xstrtol(const char* t, char** e, int b, int32_t* v, const char*) { char* end; long r = strtol(t, &end, b); if (e) *e = end; if (end == t) return scan_invalid; *v = static_cast<int32_t>(r); return scan_ok; }
scan_status xstrtoul(const char* t, char** e, int b, uint32_t* v, const char*) { char* end; unsigned long r = strtoul(t, &end, b); if (e) *e = end; if (end == t) return scan_invalid; *v = static_cast<uint32_t>(r); return scan_ok; }
int multiply_or_fail(int32_t* v, int32_t f) { *v *= f; return 0; }
int multiply_or_fail(uint32_t* v, uint32_t f) { *v *= f; return 0; }
int multiply_power_or_fail(int32_t* v, int32_t b, int c) { while (c--) *v *= b; return 0; }
int multiply_power_or_fail(uint32_t* v, uint32_t b, int c) { while (c--) *v *= b; return 0; }
