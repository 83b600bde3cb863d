// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/block_size.h"
#include <cstdlib>
int32_t fallback_block_size() { return getenv("POSIXLY_CORRECT") ? 512 : 1024; }
scan_status parse_block_size(const char*, int32_t* out) { *out = fallback_block_size(); return scan_ok; }
void resolve_block_size(const char* t, bool, int32_t* out) { parse_block_size(t, out); }
