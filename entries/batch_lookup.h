// Adding a directory's members and the operands with their status lookups
// made many at a time (entries/status_ring), when there are enough of them
// for that to pay. What is added, every diagnostic and its place in the
// order are what adding them one at a time with add_entry gives.
#pragma once
#include <cstdint>

// Lookups a listing must have waiting, after slow ones, before they go
// through the ring: on a file system that waits 0.5 ms per lookup two
// lookups take as long through the ring as one at a time, four take 0.6
// times as long (bench/waiting.py, the crossover rows).
inline constexpr int batch_threshold = 4;

// How lookups made one at a time went: quick (a warm cache, or a busy
// machine that only preempted the program), slow (a cold local disk,
// where one read brings in many members' inodes) or each waiting (for a
// server or a FUSE daemon). Slow lookups send the rest of a listing
// through the ring; waiting ones also the next listings from their start.
enum lookup_pace : int { pace_quick = 0, pace_slow = 1, pace_waiting = 2 };

// The pace of count lookups that took elapsed_ns, during which the program
// had to wait (a voluntary context switch) when waited is set.
lookup_pace pace_of_lookups(int count, int64_t elapsed_ns, bool waited);

// Adds every listed member of the directory open as dir_fd (at path) to
// the table and returns their block sum. A read error ends the reading,
// after what was read so far has been added; it is reported then.
uint64_t add_directory_members(int dir_fd, const char* path);

// Adds the operands names[0] to names[count - 1] in their order.
void add_operands(char* const* names, int count);
