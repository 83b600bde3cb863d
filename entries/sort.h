// Sort orders of the entry table.
#pragma once
#include "entries/entry_table.h"

// Sorts the table in place by sort_key, shown_time and reverse_order.
void sort_entries();
