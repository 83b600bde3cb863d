// Sort orders of the entry table.
#pragma once
#include "entries/entry_table.h"

// Sorts the table in place by sort_key, shown_time and reverse_order.
void sort_entries();

// Comparisons: negative when a goes first.
int by_name(const file_entry* a, const file_entry* b);
int by_extension(const file_entry* a, const file_entry* b);
// Newer first, by the time the entries carry (the shown one), ties by name.
int by_time(const file_entry* a, const file_entry* b);
int by_size(const file_entry* a, const file_entry* b);
int by_version(const file_entry* a, const file_entry* b);
