#include "entries/sort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"

namespace {

using comparison = int (*)(const file_entry*, const file_entry*);
using qsort_comparison = int (*)(const void*, const void*);

// Larger values first; equal values in name order.
int descending_then_by_name(int64_t a_value, int64_t b_value, const file_entry* a,
                            const file_entry* b) {
  if (b_value < a_value) return -1;
  if (b_value > a_value) return 1;
  return by_name(a, b);
}

template <comparison compare>
int forwards(const void* a, const void* b) {
  return compare(static_cast<const file_entry*>(a), static_cast<const file_entry*>(b));
}

template <comparison compare>
int backwards(const void* a, const void* b) {
  return compare(static_cast<const file_entry*>(b), static_cast<const file_entry*>(a));
}

struct comparison_pair {
  qsort_comparison forwards;
  qsort_comparison backwards;
};

template <comparison compare>
constexpr comparison_pair both_ways = {forwards<compare>, backwards<compare>};

const comparison_pair& time_comparison() {
  switch (settings.shown_time) {
    case stamp_modify: return both_ways<by_mtime>;
    case stamp_change: return both_ways<by_ctime>;
    case stamp_access: return both_ways<by_atime>;
  }
  abort();
}

const comparison_pair& chosen_comparison() {
  switch (settings.sort_key) {
    case order_name: return both_ways<by_name>;
    case order_extension: return both_ways<by_extension>;
    case order_time: return time_comparison();
    case order_size: return both_ways<by_size>;
    case order_version: return both_ways<by_version>;
    case order_none: break;
  }
  abort();
}

}  // namespace

void sort_entries() {
  if (settings.sort_key == order_none) return;
  const comparison_pair& pair = chosen_comparison();
  qsort(table.entries, static_cast<size_t>(table.count), sizeof(file_entry),
        settings.reverse_order ? pair.backwards : pair.forwards);
}

int by_name(const file_entry* a, const file_entry* b) {
  return strcoll(a->name, b->name);
}

int by_extension(const file_entry* a, const file_entry* b) {
  const char* a_extension = strrchr(a->name, '.');
  const char* b_extension = strrchr(b->name, '.');
  if (!a_extension && !b_extension) return by_name(a, b);
  if (!a_extension) return -1;
  if (!b_extension) return 1;
  int order = strcoll(a_extension, b_extension);
  return order != 0 ? order : by_name(a, b);
}

int by_mtime(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.mtime, b->status.mtime, a, b);
}

int by_ctime(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.ctime, b->status.ctime, a, b);
}

int by_atime(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.atime, b->status.atime, a, b);
}

int by_size(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.size, b->status.size, a, b);
}

int by_version(const file_entry* a, const file_entry* b) {
  return strverscmp(a->name, b->name);
}
