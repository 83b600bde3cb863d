// Adding a directory's members and the operands with their status lookups
// made many at a time (entries/status_ring), when there are enough of them
// for that to pay. What is added, every diagnostic and its place in the
// order are what adding them one at a time with add_entry gives.
#pragma once
#include <dirent.h>
#include <cstdint>

// Lookups a listing must have waiting before they go through the ring:
// below it a ring costs more than it saves.
inline constexpr int batch_threshold = 32;

// Adds every listed member of dir (open at path) to the table and returns
// their block sum. A read error ends the reading, after what was read so
// far has been added; it is reported then.
uint64_t add_directory_members(DIR* dir, const char* path);

// Adds the operands names[0] to names[count - 1] in their order.
void add_operands(char* const* names, int count);
