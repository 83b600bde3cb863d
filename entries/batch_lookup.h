// Adding a directory's members and the operands with their status lookups
// made many at a time (entries/status_ring), when there are enough of them
// for that to pay. What is added, every diagnostic and its place in the
// order are what adding them one at a time with add_entry gives.
#pragma once
#include <cstdint>

// The block total of a listing with blocks added: it stops at the largest
// count rather than wrap, so it is never smaller than an entry's (a server
// may report any block count).
inline uint64_t add_to_block_sum(uint64_t sum, uint64_t blocks) {
  uint64_t total;
  return __builtin_add_overflow(sum, blocks, &total) ? UINT64_MAX : total;
}

// Adds every listed member of the directory open as dir_fd (at path, on
// device) to the table and returns their block sum. A read error ends the
// reading, after what was read so far has been added; it is reported then.
// How the lookups are made follows the run's lookup policy
// (entries/lookup_policy).
uint64_t add_directory_members(int dir_fd, const char* path, uint64_t device);

// Adds the operands names[0] to names[count - 1] in their order.
void add_operands(char* const* names, int count);
