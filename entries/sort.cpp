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

// Larger values first; equal values in name order.
int descending_then_by_name(int64_t a_value, int64_t b_value, const file_entry* a,
                            const file_entry* b) {
  if (b_value < a_value) return -1;
  if (b_value > a_value) return 1;
  return by_name(a, b);
}

// The reversed form: the same comparison with its operands swapped, so
// ties by name are reversed too.
template <comparison compare>
int backwards(const file_entry* a, const file_entry* b) {
  return compare(b, a);
}

struct comparison_pair {
  comparison forwards;
  comparison backwards;
};

template <comparison compare>
constexpr comparison_pair both_ways = {compare, backwards<compare>};

// The entries carry only the shown time, so one comparison serves all three
// stamps; a stamp outside the enumeration is still refused.
const comparison_pair& time_comparison() {
  switch (settings.shown_time) {
    case stamp_modify:
    case stamp_change:
    case stamp_access:
      return both_ways<by_time>;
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

// The items a sort orders: one per entry, holding its index and, for the
// name orders, a piece of its key. Each layout says how they are packed.

// Index alone.
struct index_layout {
  using item = uint32_t;
  uint32_t index(item i) const { return i; }
  item make(uint64_t, uint32_t index) const { return index; }
};

// Piece and index in one 64-bit word, the index in the low bits: for byte
// order, where names seldom share their first five bytes.
struct packed_layout {
  using item = uint64_t;
  int index_bits;
  uint64_t mask() const { return (uint64_t{1} << index_bits) - 1; }
  uint64_t piece(item i) const { return i & ~mask(); }
  uint32_t index(item i) const { return static_cast<uint32_t>(i & mask()); }
  item make(uint64_t piece, uint32_t index) const { return piece | index; }
  int spare_bits() const { return index_bits; }
  // Key bytes the piece covers whole.
  size_t covered() const { return static_cast<size_t>(64 - index_bits) / 8; }
};

// A whole 64-bit piece beside the index, 12 bytes: for collation, whose
// transforms spend two or three bytes on many a character.
struct __attribute__((packed)) wide_item {
  uint64_t piece;
  uint32_t index;
};

struct wide_layout {
  using item = wide_item;
  uint64_t piece(item i) const { return i.piece; }
  uint32_t index(item i) const { return i.index; }
  item make(uint64_t piece, uint32_t index) const { return {piece, index}; }
  int spare_bits() const { return 0; }
  size_t covered() const { return 8; }
};

// Moves the entries into the sorted order, where order[k] names the entry
// that belongs at k: each cycle of the permutation is followed once, with
// one entry held aside, so no second table is needed. A finished place is
// marked by storing its own index in order.
template <typename Layout>
void permute_entries(std::vector<typename Layout::item>& order, const Layout& layout) {
  file_entry* entries = table.entries;
  for (size_t start = 0; start < order.size(); start++) {
    if (layout.index(order[start]) == start) continue;
    file_entry held = entries[start];
    size_t place = start;
    for (;;) {
      size_t from = layout.index(order[place]);
      order[place] = layout.make(0, static_cast<uint32_t>(place));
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
void sort_by_comparison(comparison compare) {
  std::vector<uint32_t> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<uint32_t>(i);
  const file_entry* entries = table.entries;
  std::sort(order.begin(), order.end(), [compare, entries](uint32_t a, uint32_t b) {
    int result = compare(&entries[a], &entries[b]);
    return result != 0 ? result < 0 : a < b;
  });
  permute_entries(order, index_layout{});
}

// How names are ordered when the sort is by name: strcmp in byte order,
// strcoll otherwise, with key pieces that order the same way.
struct name_order {
  bool byte_order;
  bool reverse;

  uint64_t piece(const char* name, size_t skip, int spare_bits) const {
    return byte_order ? byte_piece(name, skip, spare_bits)
                      : collation_piece(name, skip, spare_bits);
  }
  int compare(const char* a, const char* b) const {
    int result = byte_order ? strcmp(a, b) : strcoll(a, b);
    return reverse ? -result : result;
  }
  bool before(uint64_t a_piece, uint64_t b_piece) const {
    return reverse ? b_piece < a_piece : a_piece < b_piece;
  }
};

// Orders one run of items that the first piece could not tell apart, by the
// next eight key bytes and then by the names themselves.
template <typename Layout>
void sort_tied_run(typename Layout::item* run, size_t length, const Layout& layout,
                   const name_order& names) {
  const file_entry* entries = table.entries;
  std::vector<wide_item> items(length);
  for (size_t i = 0; i < length; i++) {
    uint32_t index = layout.index(run[i]);
    items[i] = {names.piece(entries[index].name, layout.covered(), 0), index};
  }
  std::sort(items.begin(), items.end(), [&](const wide_item& a, const wide_item& b) {
    if (a.piece != b.piece) return names.before(a.piece, b.piece);
    int result = names.compare(entries[a.index].name, entries[b.index].name);
    return result != 0 ? result < 0 : a.index < b.index;
  });
  for (size_t i = 0; i < length; i++) run[i] = layout.make(0, items[i].index);
}

// glibc's strxfrm disagrees with its strcoll on a few pairs of texts (some
// that differ only in punctuation and case), so an order by transforms can
// hold inversions; the order wanted is strcoll's, ties in table order. The
// inversions are rare and close together, so one pass over adjacent pairs
// moves each misplaced item back by insertion at little more than one
// strcoll per item.
template <typename Layout>
void repair_collation_order(typename Layout::item* order, size_t count, const Layout& layout,
                            const name_order& names) {
  const file_entry* entries = table.entries;
  auto goes_after = [&](uint32_t a, uint32_t b) {
    int result = names.compare(entries[a].name, entries[b].name);
    return result != 0 ? result > 0 : a > b;
  };
  for (size_t i = 1; i < count; i++) {
    uint32_t moving = layout.index(order[i]);
    if (!goes_after(layout.index(order[i - 1]), moving)) continue;
    typename Layout::item held = order[i];
    size_t place = i;
    do {
      order[place] = order[place - 1];
      place--;
    } while (place > 0 && goes_after(layout.index(order[place - 1]), moving));
    order[place] = held;
  }
}

// strcoll costs many times strcmp in a locale with real collation rules,
// and even strcmp reaches into the table and the names, so each name's key
// (its strxfrm transform, or in byte order the name itself) is read once:
// its first bytes go into the entry's item, and the items are sorted as
// numbers. Runs that this first piece leaves tied are sorted by the next
// eight key bytes, and whatever is still tied by the names. Small items
// keep the memory of a large directory close to that of the table itself.
template <typename Layout>
void sort_by_name_pieces(const name_order& names, const Layout& layout) {
  std::vector<typename Layout::item> order(static_cast<size_t>(table.count));
  const file_entry* entries = table.entries;
  for (size_t i = 0; i < order.size(); i++)
    order[i] = layout.make(names.piece(entries[i].name, 0, layout.spare_bits()),
                           static_cast<uint32_t>(i));
  using item = typename Layout::item;
  std::sort(order.begin(), order.end(), [&](const item& a, const item& b) {
    if (layout.piece(a) != layout.piece(b)) return names.before(layout.piece(a), layout.piece(b));
    return layout.index(a) < layout.index(b);
  });
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    while (end < order.size() && layout.piece(order[end]) == layout.piece(order[start])) end++;
    if (end - start > 1) sort_tied_run(&order[start], end - start, layout, names);
    start = end;
  }
  if (!names.byte_order) repair_collation_order(order.data(), order.size(), layout, names);
  permute_entries(order, layout);
}

void sort_by_name(bool reverse) {
  name_order names = {collation_is_byte_order(), reverse};
  if (names.byte_order)
    sort_by_name_pieces(names, packed_layout{index_bits_for(table.count)});
  else
    sort_by_name_pieces(names, wide_layout{});
}

}  // namespace

void sort_entries() {
  if (settings.sort_key == order_none || table.count < 2) return;
  if (settings.sort_key == order_name) {
    sort_by_name(settings.reverse_order);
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

int by_time(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.time, b->status.time, a, b);
}

int by_size(const file_entry* a, const file_entry* b) {
  return descending_then_by_name(a->status.size, b->status.size, a, b);
}

int by_version(const file_entry* a, const file_entry* b) {
  return strverscmp(a->name, b->name);
}
