// PLACEHOLDER until the unit is built: just enough to link and run.
#include "output/long_line.h"
void print_long_line(const file_entry*) {}
void format_mode_bits(uint32_t, char*) {}
void refresh_now() {}
int fallback_time_width() { return 0; }
