// The one sort behind every order of a listing. Items hold a piece of
// their key (eight bytes of it from some byte offset, as an unsigned
// number that orders as the key does) and the index of their entry; they
// are sorted by pieces, and only runs of equal pieces are looked at again:
// keyed deeper, or settled by the order's own tie comparison.
//
// An order tells the sort, as a record with these members:
//   bool reverse                      pieces in falling order
//   take_pieces(items, count, layout, skip)
//                                     gives each item its piece of the key
//                                     from byte skip on; items it cannot
//                                     key go to the end; returns the count
//                                     keyed
//   run_step after_run(piece, skip)   what a run of equal pieces needs
//   sort_ties(run, length, layout)    orders a run that pieces leave tied
//   place_unkeyed(items, keyed, count)
//                                     puts the items not keyed (the last
//                                     count - keyed) among the others
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// An item of twelve bytes, a whole piece beside the index, so that a large
// directory's order costs little memory.
struct __attribute__((packed)) sort_item {
  uint64_t piece;
  uint32_t index;
};

// Items as sort_item.
struct wide_layout {
  using item = sort_item;
  static uint64_t piece(const item& i) { return i.piece; }
  static uint32_t index(const item& i) { return i.index; }
  static item make(uint64_t piece, uint32_t index) { return {piece, index}; }
  static int spare_bits() { return 0; }
  // Key bytes a piece covers whole.
  static size_t covered() { return 8; }
};

// Bits needed to hold every index below count.
int index_bits_for(size_t count);

// Items of eight bytes: the piece in the high bits, the index in the low
// index_bits, for the orders whose pieces seldom tie (names in byte order,
// extension ranks). A packed piece holds fewer key bytes, the rest of the
// last one cleared.
struct packed_layout {
  using item = uint64_t;
  int index_bits;
  uint64_t mask() const { return (uint64_t{1} << index_bits) - 1; }
  uint64_t piece(item i) const { return i & ~mask(); }
  uint32_t index(item i) const { return static_cast<uint32_t>(i & mask()); }
  item make(uint64_t piece, uint32_t index) const { return piece | index; }
  int spare_bits() const { return index_bits; }
  size_t covered() const { return static_cast<size_t>(64 - index_bits) / 8; }
};

// What a run of items with equal pieces needs: nothing but index order
// (the pieces hold the ends of equal keys), the order's tie comparison,
// or pieces from further in the key.
enum run_step : uint8_t { run_equal = 0, run_tied = 1, run_deeper = 2 };

// Calls visit(run, length) for each run of more than one item with equal
// pieces, in order; visit may change the pieces of its run.
template <typename Layout, typename Visit>
void for_each_run(typename Layout::item* items, size_t count, const Layout& layout, Visit visit) {
  for (size_t start = 0; start < count;) {
    uint64_t piece = layout.piece(items[start]);
    size_t end = start + 1;
    while (end < count && layout.piece(items[end]) == piece) end++;
    if (end - start > 1) visit(items + start, end - start);
    start = end;
  }
}

// Orders items by index.
template <typename Layout>
void sort_by_index(typename Layout::item* items, size_t count, const Layout& layout) {
  using item = typename Layout::item;
  std::sort(items, items + count,
            [&layout](const item& a, const item& b) { return layout.index(a) < layout.index(b); });
}

// Orders items by order.goes_after(index, index) alone: the tie sorts and
// the reference twins of the fast orders.
template <typename Layout, typename Order>
void sort_by_comparison(typename Layout::item* items, size_t count, const Layout& layout,
                        const Order& order) {
  using item = typename Layout::item;
  std::sort(items, items + count, [&](const item& a, const item& b) {
    return order.goes_after(layout.index(b), layout.index(a));
  });
}

// Gives every item the piece key(index).
template <typename Layout, typename Key>
size_t take_every_piece(typename Layout::item* items, size_t count, const Layout& layout, Key key) {
  for (size_t i = 0; i < count; i++) {
    uint32_t index = layout.index(items[i]);
    items[i] = layout.make(key(index), index);
  }
  return count;
}

// Orders items by their pieces alone (equal pieces end up in any order),
// looking at the bytes of the pieces from the one at shift down. A large
// set goes through an in-place radix sort by bytes (American flag sort:
// two passes over the items a byte, no second array, no comparisons),
// where a byte that every item shares is passed over; a small one, where
// the passes over the buckets would cost more than they save, through
// comparisons.
template <typename Layout>
void sort_by_pieces(typename Layout::item* items, size_t count, const Layout& layout, bool reverse,
                    int shift = 56) {
  using item = typename Layout::item;
  constexpr size_t comparison_limit = 256;
  if (count <= comparison_limit) {
    std::sort(items, items + count, [&layout, reverse](const item& a, const item& b) {
      return reverse ? layout.piece(b) < layout.piece(a) : layout.piece(a) < layout.piece(b);
    });
    return;
  }
  auto bucket_of = [&shift, &layout, reverse](const item& i) {
    unsigned byte = static_cast<unsigned>(layout.piece(i) >> shift) & 0xFF;
    return reverse ? 0xFF - byte : byte;
  };
  size_t counts[256];
  memset(counts, 0, sizeof counts);
  for (size_t i = 0; i < count; i++) counts[bucket_of(items[i])]++;
  if (counts[bucket_of(items[0])] == count) {
    // The first byte that tells any two apart, found in one pass: the
    // bytes above shift are shared already.
    uint64_t first = layout.piece(items[0]), differing = 0;
    for (size_t i = 1; i < count; i++) differing |= layout.piece(items[i]) ^ first;
    if (differing == 0) return;
    shift = (63 - std::countl_zero(differing)) & ~7;
    memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < count; i++) counts[bucket_of(items[i])]++;
  }
  size_t next[256], ends[256];
  for (size_t b = 0, at = 0; b < 256; b++) {
    next[b] = at;
    at += counts[b];
    ends[b] = at;
  }
  for (size_t b = 0; b < 256; b++) {
    while (next[b] < ends[b]) {
      item held = items[next[b]];
      size_t home = bucket_of(held);
      while (home != b) {
        std::swap(held, items[next[home]++]);
        home = bucket_of(held);
      }
      items[next[b]++] = held;
    }
  }
  if (shift == 0) return;
  for (size_t b = 0, at = 0; b < 256; at += counts[b++])
    if (counts[b] > 1) sort_by_pieces(items + at, counts[b], layout, reverse, shift - 8);
}

// Calls sort(wide) on the items as wide ones (a copy holding their
// indices, unless they are wide already) and takes back the order it
// leaves: for the sorts that need whole pieces.
template <typename Layout, typename Sort>
void sort_as_wide(typename Layout::item* items, size_t count, const Layout& layout, Sort sort) {
  if constexpr (std::is_same_v<typename Layout::item, sort_item>) {
    sort(items);
  } else {
    std::vector<sort_item> wide(count);
    for (size_t i = 0; i < count; i++) wide[i] = {0, layout.index(items[i])};
    sort(wide.data());
    for (size_t i = 0; i < count; i++) items[i] = layout.make(0, wide[i].index);
  }
}

template <typename Layout, typename Order>
void keyed_sort(typename Layout::item* items, size_t count, const Layout& layout, Order& order,
                size_t skip = 0);

// Orders a run of items with equal pieces by the pieces of their keys from
// byte skip on. Packed items hold too few key bytes for runs that share
// their beginnings: a run of them is keyed as wide items.
template <typename Layout, typename Order>
void sort_deeper(typename Layout::item* run, size_t length, const Layout& layout, Order& order,
                 size_t skip) {
  sort_as_wide(run, length, layout, [&](sort_item* items) {
    keyed_sort(items, length, wide_layout{}, order, skip);
  });
}

// Orders items (which arrive holding their indices) by their keys from byte
// skip on: each takes its piece there, the items are sorted by pieces, and
// each run of equal pieces goes on as the order says. The pieces leave as
// scratch.
template <typename Layout, typename Order>
void keyed_sort(typename Layout::item* items, size_t count, const Layout& layout, Order& order,
                size_t skip) {
  size_t keyed = order.take_pieces(items, count, layout, skip);
  sort_by_pieces(items, keyed, layout, order.reverse);
  for_each_run(items, keyed, layout, [&](typename Layout::item* run, size_t length) {
    switch (order.after_run(layout.piece(run[0]), skip)) {
      case run_equal: return sort_by_index(run, length, layout);
      case run_tied: return order.sort_ties(run, length, layout);
      case run_deeper: return sort_deeper(run, length, layout, order, skip + layout.covered());
    }
  });
  order.place_unkeyed(items, keyed, count);
}
