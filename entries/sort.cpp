#include "entries/sort.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/settings.h"
#include "support/collation_key.h"
#include "support/collation_sort.h"
#include "support/keyed_sort.h"
#include "support/probing_hash.h"
#include "support/version_key.h"

// Every order is one keyed sort (support/keyed_sort) of small items, an
// entry's index and a piece of its key, with a record saying how the
// order takes its pieces and settles what they leave tied; the entries
// themselves move once, at the end.

namespace {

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

// Sorts the whole table: items made for every entry in table order, given
// to sort(items, count), and the entries moved into the items' order.
template <typename Layout, typename Sort>
void sort_table(const Layout& layout, Sort sort) {
  std::vector<typename Layout::item> order(static_cast<size_t>(table.count));
  for (size_t i = 0; i < order.size(); i++) order[i] = layout.make(0, static_cast<uint32_t>(i));
  sort(order.data(), order.size());
  permute_entries(order, layout);
}

const char* name_at(uint32_t index) { return table.entries[index].name; }

const text_source entry_names = {[](uint32_t index, const void*) { return name_at(index); },
                                 nullptr};

text_order name_order(text_source texts, bool reverse) {
  return {texts, collation_is_byte_order(), reverse};
}

// Names in byte order: a name's first bytes are its first piece (which
// packed items hold few of), the eight after its second, and what they
// leave tied is compared by strcmp. A second piece ending in 0 holds the
// end of its name, so equal ones hold equal names and need no comparison,
// as many names share one extension.
struct byte_name_order {
  const text_order& names;
  bool reverse;

  template <typename Layout>
  size_t take_pieces(typename Layout::item* items, size_t count, const Layout& layout,
                     size_t skip) const {
    return take_every_piece(items, count, layout, [&](uint32_t index) {
      return byte_piece(names.text(index), skip, layout.spare_bits());
    });
  }
  run_step after_run(uint64_t piece, size_t skip) const {
    if (skip == 0) return run_deeper;
    return (piece & 0xff) == 0 ? run_equal : run_tied;
  }
  template <typename Layout>
  void sort_ties(typename Layout::item* run, size_t length, const Layout& layout) const {
    sort_by_comparison(run, length, layout, names);
  }
  template <typename Item>
  void place_unkeyed(Item*, size_t, size_t) const {}
};

// Orders items by the collation of their texts, through items of the
// collation sort, which wide items already are.
template <typename Layout>
void sort_by_collated_text(typename Layout::item* items, size_t count, const Layout& layout,
                           const text_order& names) {
  sort_as_wide(items, count, layout, [&](sort_item* wide) {
    sort_by_collation(wide, count, names.source, names.reverse);
  });
}

#if TARV_CHECK_FAST_PATHS
// Ends the run where a name order put two texts the wrong way round: a
// fault of a fast path, which the check of the test builds catches.
[[noreturn]] void report_misordered(const char* first, const char* second) {
  const char* locale = setlocale(LC_COLLATE, nullptr);
  fprintf(stderr, "tarv: name order check: \"%s\" sorted before \"%s\" in the locale %s\n", first,
          second, locale ? locale : "(none)");
  abort();
}
#endif

// Checks every neighbour of a sorted run of items with strcoll, in builds
// that check their fast paths: byte order too, so that a locale taken to
// order by bytes is seen to.
template <typename Layout>
void check_text_order([[maybe_unused]] const typename Layout::item* items,
                      [[maybe_unused]] size_t count, [[maybe_unused]] const Layout& layout,
                      [[maybe_unused]] const text_order& names) {
#if TARV_CHECK_FAST_PATHS
  text_order by_strcoll = names;
  by_strcoll.byte_order = false;
  for (size_t k = 1; k < count; k++) {
    uint32_t before = layout.index(items[k - 1]), after = layout.index(items[k]);
    if (by_strcoll.goes_after(before, after))
      report_misordered(names.text(before), names.text(after));
  }
#endif
}

// Orders items by their texts in name order: by pieces of their bytes in
// byte order, by collation otherwise, or by the comparison alone in the
// reference build; checked where the build asks for it.
template <typename Layout>
void sort_by_text(typename Layout::item* items, size_t count, const Layout& layout,
                  const text_order& names) {
  if (reference_name_order) {
    sort_by_comparison(items, count, layout, names);
  } else if (names.byte_order) {
    byte_name_order order{names, names.reverse};
    keyed_sort(items, count, layout, order);
  } else {
    sort_by_collated_text(items, count, layout, names);
  }
  check_text_order(items, count, layout, names);
}

// Byte order keeps packed items, whose first piece tells most names apart;
// a collating locale sorts wide ones.
void sort_by_name(bool reverse) {
  text_order names = name_order(entry_names, reverse);
  if (names.byte_order) {
    packed_layout layout{index_bits_for(static_cast<size_t>(table.count))};
    sort_table(layout, [&](uint64_t* items, size_t count) { sort_by_text(items, count, layout, names); });
  } else {
    sort_table(wide_layout{}, [&](sort_item* items, size_t count) {
      sort_by_text(items, count, wide_layout{}, names);
    });
  }
}

// The orders whose pieces are the whole key (a number, an extension's
// rank), with runs of equal keys by name, in place, as a directory of
// files that share one time has them. The pieces are key(index), or the
// items come holding them where key is null.
struct key_then_name_order {
  bool reverse;
  const text_order& names;
  uint64_t (*key)(uint32_t index);

  template <typename Layout>
  size_t take_pieces(typename Layout::item* items, size_t count, const Layout& layout,
                     size_t) const {
    return key ? take_every_piece(items, count, layout, key) : count;
  }
  run_step after_run(uint64_t, size_t) const { return run_tied; }
  template <typename Layout>
  void sort_ties(typename Layout::item* run, size_t length, const Layout& layout) const {
    sort_by_text(run, length, layout, names);
  }
  template <typename Item>
  void place_unkeyed(Item*, size_t, size_t) const {}
};

// A signed number as a key whose unsigned order is the number's order.
uint64_t signed_key(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63); }

// Sorts the table by key, larger first unless reversed, ties by name.
void sort_by_number(uint64_t (*key)(uint32_t index), bool reverse) {
  text_order names = name_order(entry_names, reverse);
  key_then_name_order order{!reverse, names, key};
  sort_table(wide_layout{}, [&order](sort_item* items, size_t count) {
    keyed_sort(items, count, wide_layout{}, order);
  });
}

// Newer first; the entries carry only the shown time, so one order serves
// all three stamps.
void sort_by_time(bool reverse) {
  sort_by_number([](uint32_t i) { return signed_key(entry_status(table.entries[i]).time); },
                 reverse);
}

void sort_by_size(bool reverse) {
  sort_by_number([](uint32_t i) { return signed_key(entry_status(table.entries[i]).size); },
                 reverse);
}

const char* extension_at(uint32_t index) { return strrchr(name_at(index), '.'); }

// FNV-1a over the bytes of an extension.
uint32_t extension_hash(const char* extension) {
  uint32_t hash = 2166136261u;
  for (const char* c = extension; *c != '\0'; c++)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  return hash;
}

// Numbers the groups of equal extensions among the items, in the order
// they are met, 1 for the first: each item's piece becomes its group's
// number, 0 for a name without an extension. A directory holds few
// distinct extensions among many names, so each name costs one hash and
// one strcmp, in a set of group numbers. Returns the index of each group's
// first entry.
std::vector<uint32_t> number_extension_groups(uint64_t* items, size_t count,
                                              const packed_layout& layout) {
  std::vector<uint32_t> first_of_group;
  auto extension_of = [&first_of_group](uint32_t group) {
    return extension_at(first_of_group[group - 1]);
  };
  probing_slots<uint32_t> groups;
  groups.reset(16);
  for (size_t k = 0; k < count; k++) {
    uint32_t index = layout.index(items[k]);
    const char* extension = extension_at(index);
    if (!extension) continue;
    groups.make_room([&](uint32_t group) { return extension_hash(extension_of(group)); });
    uint32_t* slot = groups.find(extension_hash(extension), [&](uint32_t group) {
      return strcmp(extension_of(group), extension) == 0;
    });
    if (*slot == 0) {
      first_of_group.push_back(index);
      groups.take(slot, static_cast<uint32_t>(first_of_group.size()));
    }
    items[k] = layout.make(uint64_t{*slot} << layout.index_bits, index);
  }
  groups.release();
  return first_of_group;
}

// Turns each item's group number into the rank of its group's extension
// in name order (strcmp or strcoll), groups that collate alike sharing
// one, 1 for the first; names without an extension keep 0. first_of_group
// is used up.
void rank_extension_groups(uint64_t* items, size_t count, const packed_layout& layout,
                           std::vector<uint32_t>& first_of_group) {
  packed_layout group_layout{index_bits_for(first_of_group.size())};
  std::vector<uint64_t> groups(first_of_group.size());
  for (size_t g = 0; g < groups.size(); g++) groups[g] = group_layout.make(0, static_cast<uint32_t>(g));
  text_source extensions = {
      [](uint32_t g, const void* firsts) {
        return extension_at(static_cast<const uint32_t*>(firsts)[g]);
      },
      first_of_group.data()};
  text_order collated = name_order(extensions, false);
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
    uint64_t g = layout.piece(items[k]) >> layout.index_bits;
    if (g == 0) continue;
    items[k] = layout.make(uint64_t{rank_of_group[g - 1]} << layout.index_bits, layout.index(items[k]));
  }
}

// Names without an extension first, then by extension (from the last dot
// on), ties by name. Each extension is ranked among the others, equal ones
// sharing a rank, so that the order itself compares integers: 0 for none,
// rank + 1 otherwise. The distinct extensions are found by hashing and
// only one of each is collated; the ranks are the items' pieces, which
// the radix pass of the keyed sort gathers into runs, leaving only the
// name sort of each run. The items are packed, and the extensions found
// again where needed rather than kept, so that the order of a large
// directory costs little more than the table.
void sort_by_extension(bool reverse) {
  text_order names = name_order(entry_names, reverse);
  key_then_name_order order{reverse, names, nullptr};
  packed_layout layout{index_bits_for(static_cast<size_t>(table.count))};
  sort_table(layout, [&](uint64_t* items, size_t count) {
    std::vector<uint32_t> first_of_group = number_extension_groups(items, count, layout);
    rank_extension_groups(items, count, layout, first_of_group);
    std::vector<uint32_t>().swap(first_of_group);
    keyed_sort(items, count, layout, order);
  });
}

// Key bytes of each name the version sort orders by pieces; names that
// agree in all of them are compared whole. Each piece is found from the
// start of its name, so this bounds the work of names that share a long
// beginning.
constexpr size_t version_key_reach = 64;

// Version order (strverscmp's) by pieces of the names' version keys, runs
// tied by the next eight bytes, names that agree through the reach by
// version_compare. It has no tie-break by name, so equal names stay in
// table order; reversed, the order of names is turned round but equal
// ones keep theirs.
struct version_order {
  bool reverse;

  size_t take_pieces(sort_item* items, size_t count, wide_layout layout, size_t skip) const {
    return take_every_piece(items, count, layout,
                            [skip](uint32_t index) { return version_piece(name_at(index), skip); });
  }
  // A piece ending in 0 holds the end of its key: the names are equal.
  run_step after_run(uint64_t piece, size_t skip) const {
    if ((piece & 0xff) == 0) return run_equal;
    return skip + 8 >= version_key_reach ? run_tied : run_deeper;
  }
  void sort_ties(sort_item* run, size_t length, wide_layout layout) const {
    sort_by_comparison(run, length, layout, *this);
  }
  void place_unkeyed(sort_item*, size_t, size_t) const {}
  bool goes_after(uint32_t a, uint32_t b) const {
    int result = version_compare(name_at(a), name_at(b));
    if (result != 0) return reverse ? result < 0 : result > 0;
    return a > b;
  }
};

void sort_by_version(bool reverse) {
  version_order order{reverse};
  sort_table(wide_layout{}, [&order](sort_item* items, size_t count) {
    keyed_sort(items, count, wide_layout{}, order);
  });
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
