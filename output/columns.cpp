// PLACEHOLDER until the unit is built: just enough to link and run.
#include "output/columns.h"
#include <cstdio>
#include "output/names.h"
void print_entries() { for (int i = 0; i < table.count; i++) { print_entry_short(&table.entries[i]); putchar('\n'); } }
void print_entry_short(const file_entry* e) { print_quoted_name(e->name, e->status.mode, e->target_ok, nullptr); }
int entry_short_width(const file_entry*) { return 0; }
void put_type_mark(uint32_t) {}
bool has_type_mark(uint32_t) { return false; }
void pad_to_column(int, int) {}
void reset_column_layouts() {}
void print_columns_down() {}
void print_columns_across() {}
void print_comma_list() {}
