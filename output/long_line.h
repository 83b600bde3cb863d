// One line of the long layout.
#pragma once
#include <cstdint>
#include "entries/entry_table.h"

// Writes the long line of entry, without its newline, advancing output_offset.
void print_long_line(const file_entry* entry);
// Writes the ten-character mode text of mode into out (no terminator).
void format_mode_bits(uint32_t mode, char* out);
// Reads the current time into cached_now.
void refresh_now();
// Display width of a formatted time, for times shown as numbers.
int fallback_time_width();
