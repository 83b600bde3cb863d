// PLACEHOLDER until the unit is built: just enough to link and run.
#include "output/names.h"
#include <cstring>
#include "driver/settings.h"
int64_t output_offset = 0;
offset_list* name_offsets = nullptr;
offset_list* header_offsets = nullptr;
bool offsets_recorded() { return settings.zotan_mode && settings.layout == layout_long; }
void create_offset_lists() {}
void append_offset(offset_list*, int64_t) {}
int quote_and_measure(FILE* s, const char* n, const quote_options*) { if (s) fputs(n, s); return static_cast<int>(strlen(n)); }
void print_quoted_name(const char* n, uint32_t, int, offset_list*) { output_offset += quote_and_measure(stdout, n, settings.name_quoting); }
void print_offsets_line(const char*, offset_list*) {}
void print_offsets_trailer() {}
