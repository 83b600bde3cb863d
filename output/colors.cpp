// PLACEHOLDER until the unit is built: just enough to link and run.
#include "output/colors.h"
color_slot color_slots[color_slot_count] = {};
color_ext* color_exts = nullptr;
void load_color_spec() {}
int decode_color_escape(char**, const char**, bool) { return 0; }
void start_color(const char*, uint32_t, int) {}
void emit_slot(const color_slot*) {}
void reset_color() {}
