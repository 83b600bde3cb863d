// The layouts of the entry table: long lines, one per line, columns down or
// across, comma lists; and the type marks.
#pragma once
#include <cstdint>
#include "entries/entry_table.h"

// Prints every entry of the (non-empty) table in the current layout.
void print_entries();
// The short form of one entry: inode, blocks, name, mark.
void print_entry_short(const file_entry* entry);
// Columns that print_entry_short occupies for entry.
int entry_short_width(const file_entry* entry);
// Writes the type mark of mode, if it has one (output_offset + 1).
void put_type_mark(uint32_t mode);
// Whether put_type_mark would write a mark for mode.
bool has_type_mark(uint32_t mode);
// Writes tabs and spaces to move from column from to column to.
void pad_to_column(int from, int to);
// (Re)initialises the column candidates for the line width and the current
// table, growing their storage when this table can use more of them.
void reset_column_layouts();
// The column count that fits the current table in the line width, for
// columns filled downwards or across; reset_column_layouts comes first.
int fit_columns(bool downwards);
// The widths, separator included, of the columns of the candidate that the
// last fit_columns chose, one per column it returned.
const int* chosen_column_widths();
// The table in the most columns that fit, filled downwards or across; the
// candidates must have been reset for this table.
void print_columns_down();
void print_columns_across();
// The table as one comma-separated stream, wrapped before the line width.
void print_comma_list();
