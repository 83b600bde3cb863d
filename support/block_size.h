// Block size selection from --block-size, TARV_BLOCK_SIZE, BLOCK_SIZE and
// the default.
#pragma once
#include <cstdint>
#include "support/xstrtol.h"

// 512 when POSIXLY_CORRECT is present, else 1024.
int32_t fallback_block_size();
// Parses a block size text (null: BLOCK_SIZE or the default) into *out;
// *out is untouched unless the result is scan_ok.
scan_status parse_block_size(const char* text, int32_t* out);
// Leaves a valid, nonzero block size in *out; with report_failure a bad text
// ends the program with status 2.
void resolve_block_size(const char* text, bool report_failure, int32_t* out);
