#include "entries/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/settings.h"
#include "support/collation_key.h"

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

// Bits needed to hold every index below count.
int index_bits_for(int count) {
  int bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) < static_cast<uint64_t>(count)) bits++;
  return bits;
}

// Moves the entries into the sorted order, where order[k] & mask is the
// index of the entry that belongs at k: each cycle of the permutation is
// followed once, with one entry held aside, so no second table is needed.
// A finished place is marked by storing its own index in order.
template <typename Item>
void permute_entries(std::vector<Item>& order, Item mask) {
  file_entry* entries = table.entries;
  for (size_t start = 0; start < order.size(); start++) {
    if ((order[start] & mask) == start) continue;
    file_entry held = entries[start];
    size_t place = start;
    for (;;) {
      size_t from = order[place] & mask;
      order[place] = static_cast<Item>(place);
      if (from == start) {
        entries[place] = held;
        break;
      }
      entries[place] = entries[from];
      place = from;
    }
  }
}

// Entries that compare equal keep their table order, as in a stable sort:
// the index breaks every tie, so all items differ and any sort gives one
// result.
void sort_by_comparison(qsort_comparison compare) {
  std::vector<uint32_t> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<uint32_t>(i);
  const file_entry* entries = table.entries;
  std::sort(order.begin(), order.end(), [compare, entries](uint32_t a, uint32_t b) {
    int result = compare(&entries[a], &entries[b]);
    return result != 0 ? result < 0 : a < b;
  });
  permute_entries<uint32_t>(order, ~uint32_t{0});
}

// Byte order: strcmp on the names, without the locale's indirection.
void sort_names_by_bytes(bool reverse) {
  std::vector<uint32_t> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<uint32_t>(i);
  const file_entry* entries = table.entries;
  std::sort(order.begin(), order.end(), [reverse, entries](uint32_t a, uint32_t b) {
    int result = strcmp(entries[a].name, entries[b].name);
    if (reverse) result = -result;
    return result != 0 ? result < 0 : a < b;
  });
  permute_entries<uint32_t>(order, ~uint32_t{0});
}

// A locale with real collation rules: strcoll costs many times strcmp, so
// each name's transform is taken once, and its leading bytes share one
// 64-bit item with the entry's index (in the low bits). Items whose
// prefixes differ are ordered by the numbers alone; equal prefixes fall
// back to strcoll. One item per entry keeps the memory of a large
// directory close to that of the table itself.
void sort_names_by_collation(bool reverse) {
  int index_bits = index_bits_for(table.count);
  uint64_t mask = (uint64_t{1} << index_bits) - 1;
  std::vector<uint64_t> order(static_cast<size_t>(table.count));
  const file_entry* entries = table.entries;
  for (size_t i = 0; i < order.size(); i++)
    order[i] = collation_prefix(entries[i].name, index_bits) | i;
  std::sort(order.begin(), order.end(), [reverse, entries, mask](uint64_t a, uint64_t b) {
    uint64_t a_prefix = a & ~mask;
    uint64_t b_prefix = b & ~mask;
    uint64_t a_index = a & mask;
    uint64_t b_index = b & mask;
    int result = a_prefix == b_prefix ? strcoll(entries[a_index].name, entries[b_index].name)
                                      : (a_prefix < b_prefix ? -1 : 1);
    if (reverse) result = -result;
    return result != 0 ? result < 0 : a_index < b_index;
  });
  permute_entries<uint64_t>(order, mask);
}

}  // namespace

void sort_entries() {
  if (settings.sort_key == order_none || table.count < 2) return;
  if (settings.sort_key == order_name) {
    if (collation_is_byte_order())
      sort_names_by_bytes(settings.reverse_order);
    else
      sort_names_by_collation(settings.reverse_order);
    return;
  }
  const comparison_pair& pair = chosen_comparison();
  sort_by_comparison(settings.reverse_order ? pair.backwards : pair.forwards);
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
