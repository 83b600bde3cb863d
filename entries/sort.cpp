#include "entries/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "driver/settings.h"
#include "support/collation_key.h"
#include "support/collation_sort.h"

namespace {

// Bits needed to hold every index below count.
int index_bits_for(int count) {
  int bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) < static_cast<uint64_t>(count)) bits++;
  return bits;
}

// The items a name sort orders: one per entry, holding its index and a
// piece of its key. Each layout says how they are packed.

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

// A whole 64-bit piece (or another 64-bit key) beside the index, 12 bytes:
// for the orders by number.
using wide_item = sort_item;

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

const char* name_at(uint32_t index) { return table.entries[index].name; }

// How texts are ordered: strcmp in byte order, strcoll otherwise, with key
// pieces that order the same way; text(index) gives the text of an item.
template <typename Text>
struct text_order {
  bool byte_order;
  bool reverse;
  Text text;

  uint64_t piece(uint32_t index, size_t skip, int spare_bits) const {
    return byte_piece(text(index), skip, spare_bits);
  }
  int compare(uint32_t a, uint32_t b) const {
    const char* a_text = text(a);
    const char* b_text = text(b);
    int result = strcmp(a_text, b_text);
    if (result != 0 && !byte_order) result = strcoll(a_text, b_text);
    return reverse ? -result : result;
  }
  bool before(uint64_t a_piece, uint64_t b_piece) const {
    return reverse ? b_piece < a_piece : a_piece < b_piece;
  }
  // Whether a goes after b: by text, equal texts in index order.
  bool goes_after(uint32_t a, uint32_t b) const {
    int result = compare(a, b);
    return result != 0 ? result > 0 : a > b;
  }
};

// Orders one run of items that the first piece could not tell apart, in
// byte order: by the next eight bytes and then by the texts themselves.
template <typename Layout, typename Order>
void sort_tied_run(typename Layout::item* run, size_t length, const Layout& layout,
                   const Order& texts) {
  std::vector<wide_item> items(length);
  for (size_t i = 0; i < length; i++) {
    uint32_t index = layout.index(run[i]);
    items[i] = {texts.piece(index, layout.covered(), 0), index};
  }
  std::sort(items.begin(), items.end(), [&](const wide_item& a, const wide_item& b) {
    if (a.piece != b.piece) return texts.before(a.piece, b.piece);
    // A piece ending in 0 holds the end of its text, so equal ones hold
    // equal texts, as many names share one extension.
    if ((a.piece & 0xff) == 0) return a.index < b.index;
    return texts.goes_after(b.index, a.index);
  });
  for (size_t i = 0; i < length; i++) run[i] = layout.make(0, items[i].index);
}

// Orders items by the collation of their texts, through items of the
// collation sort, which the wide layout's items already are.
template <typename Layout, typename Order>
void sort_by_collated_text(typename Layout::item* order, size_t count, const Layout& layout,
                           const Order& texts) {
  text_source source{[](uint32_t index, const void* context) {
                       return static_cast<const Order*>(context)->text(index);
                     },
                     &texts};
  if constexpr (std::is_same_v<typename Layout::item, sort_item>) {
    sort_by_collation(order, count, source, texts.reverse);
  } else {
    std::vector<sort_item> items(count);
    for (size_t i = 0; i < count; i++) items[i] = {0, layout.index(order[i])};
    sort_by_collation(items.data(), count, source, texts.reverse);
    for (size_t i = 0; i < count; i++) order[i] = layout.make(0, items[i].index);
  }
}

// Even strcmp reaches into the table and the texts, so in byte order each
// text is read once: its first bytes go into the item, and the items are
// sorted as numbers. Runs that this first piece leaves tied are sorted by
// the next eight bytes, and whatever is still tied by the texts. Small
// items keep the memory of a large directory close to that of the table
// itself. The items come holding their indices and leave in order.
template <typename Layout, typename Order>
void sort_by_text(typename Layout::item* order, size_t count, const Layout& layout,
                  const Order& texts) {
  if (!texts.byte_order) return sort_by_collated_text(order, count, layout, texts);
  for (size_t i = 0; i < count; i++) {
    uint32_t index = layout.index(order[i]);
    order[i] = layout.make(texts.piece(index, 0, layout.spare_bits()), index);
  }
  using item = typename Layout::item;
  std::sort(order, order + count, [&](const item& a, const item& b) {
    if (layout.piece(a) != layout.piece(b)) return texts.before(layout.piece(a), layout.piece(b));
    return layout.index(a) < layout.index(b);
  });
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && layout.piece(order[end]) == layout.piece(order[start])) end++;
    if (end - start > 1) sort_tied_run(&order[start], end - start, layout, texts);
    start = end;
  }
}

template <typename Text>
text_order<Text> ordered_by(Text text, bool reverse) {
  return {collation_is_byte_order(), reverse, text};
}

void sort_by_name(bool reverse) {
  auto names = ordered_by(name_at, reverse);
  if (names.byte_order) {
    packed_layout layout{index_bits_for(table.count)};
    std::vector<uint64_t> order(static_cast<size_t>(table.count));
    for (size_t i = 0; i < order.size(); i++) order[i] = layout.make(0, static_cast<uint32_t>(i));
    sort_by_text(order.data(), order.size(), layout, names);
    permute_entries(order, layout);
  } else {
    std::vector<wide_item> order(static_cast<size_t>(table.count));
    for (size_t i = 0; i < order.size(); i++) order[i] = {0, static_cast<uint32_t>(i)};
    sort_by_text(order.data(), order.size(), wide_layout{}, names);
    permute_entries(order, wide_layout{});
  }
}

// The orders by a number (time, size, the rank of an extension) with ties
// by name: the items carry each entry's number, so the sort compares
// integers; only runs of equal numbers go on to the name sort, in place,
// as a directory of files that share one time does.
template <typename Layout>
void sort_by_number_then_name(std::vector<typename Layout::item>& order, const Layout& layout,
                              bool descending, bool reverse) {
  bool larger_first = descending != reverse;
  using item = typename Layout::item;
  std::sort(order.begin(), order.end(), [&](const item& a, const item& b) {
    uint64_t a_number = layout.piece(a);
    uint64_t b_number = layout.piece(b);
    if (a_number != b_number) return larger_first ? b_number < a_number : a_number < b_number;
    return layout.index(a) < layout.index(b);
  });
  auto names = ordered_by(name_at, reverse);
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    while (end < order.size() && layout.piece(order[end]) == layout.piece(order[start])) end++;
    if (end - start > 1) sort_by_text(&order[start], end - start, layout, names);
    start = end;
  }
  permute_entries(order, layout);
}

// A signed number as a key whose unsigned order is the number's order.
uint64_t signed_key(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63); }

// Newer first; the entries carry only the shown time, so one order serves
// all three stamps.
void sort_by_time(bool reverse) {
  std::vector<wide_item> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++)
    order[i] = {signed_key(entry_status(table.entries[i]).time), static_cast<uint32_t>(i)};
  sort_by_number_then_name(order, wide_layout{}, true, reverse);
}

// Larger first.
void sort_by_size(bool reverse) {
  std::vector<wide_item> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++)
    order[i] = {signed_key(entry_status(table.entries[i]).size), static_cast<uint32_t>(i)};
  sort_by_number_then_name(order, wide_layout{}, true, reverse);
}

const char* extension_at(uint32_t index) { return strrchr(name_at(index), '.'); }

// Numbers the groups of equal extensions in items (sorted by extension in
// byte order), 1 for the first: each item's piece becomes its group's
// number. Returns the index of each group's first entry.
std::vector<uint32_t> number_extension_groups(uint64_t* items, size_t count,
                                              const packed_layout& layout) {
  std::vector<uint32_t> first_of_group;
  auto bytes = text_order<decltype(&extension_at)>{true, false, extension_at};
  for (size_t k = 0; k < count; k++) {
    uint32_t index = layout.index(items[k]);
    if (k == 0 || bytes.compare(layout.index(items[k - 1]), index) != 0)
      first_of_group.push_back(index);
    items[k] = layout.make(uint64_t{first_of_group.size()} << layout.index_bits, index);
  }
  return first_of_group;
}

// Turns each item's group number into the rank of its group's extension
// by strcoll, groups that collate alike sharing one; first_of_group is
// used up.
void rank_extension_groups(uint64_t* items, size_t count, const packed_layout& layout,
                           std::vector<uint32_t>& first_of_group) {
  packed_layout group_layout{index_bits_for(static_cast<int>(first_of_group.size()))};
  std::vector<uint64_t> groups(first_of_group.size());
  for (size_t g = 0; g < groups.size(); g++) groups[g] = group_layout.make(0, static_cast<uint32_t>(g));
  const uint32_t* firsts = first_of_group.data();
  auto group_extension = [firsts](uint32_t g) { return extension_at(firsts[g]); };
  auto collated = ordered_by(group_extension, false);
  sort_by_text(groups.data(), groups.size(), group_layout, collated);
  uint64_t rank = 0;
  for (size_t k = 0; k < groups.size(); k++) {
    uint32_t g = group_layout.index(groups[k]);
    if (k == 0 || collated.compare(group_layout.index(groups[k - 1]), g) != 0) rank++;
    groups[k] = group_layout.make(rank << group_layout.index_bits, g);
  }
  uint32_t* rank_of_group = first_of_group.data();
  for (uint64_t group : groups)
    rank_of_group[group_layout.index(group)] =
        static_cast<uint32_t>(group_layout.piece(group) >> group_layout.index_bits);
  for (size_t k = 0; k < count; k++) {
    uint64_t g = (layout.piece(items[k]) >> layout.index_bits) - 1;
    items[k] = layout.make(uint64_t{rank_of_group[g]} << layout.index_bits, layout.index(items[k]));
  }
}

// Names without an extension first, then by extension (from the last dot
// on), ties by name. Each extension is ranked among the others, equal ones
// sharing a rank, so that the order itself compares integers: 0 for none,
// rank + 1 otherwise. A directory holds few distinct extensions among many
// names, so they are grouped in byte order first and only one of each
// group is collated. The items are packed, and the extensions found again
// where needed rather than kept, so that the order of a large directory
// costs little more than the table.
void sort_by_extension(bool reverse) {
  packed_layout layout{index_bits_for(table.count)};
  std::vector<uint64_t> order(static_cast<size_t>(table.count));
  size_t with = 0;
  size_t without = order.size();
  for (uint32_t i = 0; i < order.size(); i++)
    order[extension_at(i) ? with++ : --without] = layout.make(0, i);
  auto bytes = text_order<decltype(&extension_at)>{true, false, extension_at};
  sort_by_text(order.data(), with, layout, bytes);
  std::vector<uint32_t> first_of_group = number_extension_groups(order.data(), with, layout);
  if (!collation_is_byte_order()) rank_extension_groups(order.data(), with, layout, first_of_group);
  std::vector<uint32_t>().swap(first_of_group);
  sort_by_number_then_name(order, layout, false, reverse);
}

bool is_digit(unsigned value) { return value - '0' < 10; }

// strverscmp's result where two names first differ at byte k, after equal
// bytes, when it can be told from the bytes there: two non-digits compare
// as bytes whatever came before; after no digit, only two nonzero digits
// start a comparison of numbers. Returns 0 when strverscmp has to decide.
inline int version_shortcut(unsigned a_byte, unsigned b_byte, bool after_digit) {
  bool both_nonzero_digits = a_byte != '0' && b_byte != '0' && is_digit(a_byte) && is_digit(b_byte);
  bool both_nondigits = !is_digit(a_byte) && !is_digit(b_byte);
  if (both_nondigits || (!after_digit && !both_nonzero_digits)) return a_byte < b_byte ? -1 : 1;
  return 0;
}

// strverscmp of two names once their first eight bytes could not decide:
// it runs from the start of the digits that lead up to the first
// difference, since after a non-digit its state is the initial one and the
// common beginning before those digits cannot change its result.
__attribute__((noinline)) int version_compare_names(uint32_t a, uint32_t b) {
  const auto* a_name = reinterpret_cast<const unsigned char*>(name_at(a));
  const auto* b_name = reinterpret_cast<const unsigned char*>(name_at(b));
  size_t k = 0;
  while (a_name[k] == b_name[k] && a_name[k] != '\0') k++;
  if (a_name[k] == b_name[k]) return 0;
  int result = version_shortcut(a_name[k], b_name[k], k > 0 && is_digit(a_name[k - 1]));
  if (result != 0) return result;
  while (k > 0 && is_digit(a_name[k - 1])) k--;
  return strverscmp(reinterpret_cast<const char*>(a_name + k),
                    reinterpret_cast<const char*>(b_name + k));
}

// strverscmp of two names, with each name's first eight bytes packed
// big-endian in its item: most pairs are told apart by the pieces alone.
inline int version_compare(const wide_item& a, const wide_item& b) {
  uint64_t differ = a.piece ^ b.piece;
  if (differ != 0) {
    int shift = 56 - (__builtin_clzll(differ) & ~7);
    bool after_digit = shift < 56 && is_digit(static_cast<unsigned>(a.piece >> (shift + 8)) & 0xff);
    int result = version_shortcut(static_cast<unsigned>(a.piece >> shift) & 0xff,
                                  static_cast<unsigned>(b.piece >> shift) & 0xff, after_digit);
    if (result != 0) return result;
  }
  return version_compare_names(a.index, b.index);
}

// Version order has no tie-break by name, so equal names stay in table
// order; reversed, the comparison is made with its operands swapped.
void sort_by_version(bool reverse) {
  std::vector<wide_item> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++)
    order[i] = {byte_piece(name_at(static_cast<uint32_t>(i)), 0, 0), static_cast<uint32_t>(i)};
  std::sort(order.begin(), order.end(), [reverse](const wide_item& a, const wide_item& b) {
    int result = reverse ? version_compare(b, a) : version_compare(a, b);
    return result != 0 ? result < 0 : a.index < b.index;
  });
  permute_entries(order, wide_layout{});
}

// A stamp outside the enumeration is still refused.
void check_shown_time() {
  switch (settings.shown_time) {
    case stamp_modify:
    case stamp_change:
    case stamp_access:
      return;
  }
  abort();
}

}  // namespace

void sort_entries() {
  if (settings.sort_key == order_none || table.count < 2) return;
  bool reverse = settings.reverse_order;
  switch (settings.sort_key) {
    case order_name: return sort_by_name(reverse);
    case order_extension: return sort_by_extension(reverse);
    case order_time: check_shown_time(); return sort_by_time(reverse);
    case order_size: return sort_by_size(reverse);
    case order_version: return sort_by_version(reverse);
    case order_none: break;
  }
  abort();
}
