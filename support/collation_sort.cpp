#include "support/collation_sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/alloc.h"
#include "support/collation_key.h"
#include "support/weight_table.h"
#include "support/text_arena.h"

namespace {

// Primary bytes kept of each text: enough to tell most names apart, few
// enough to keep the store small. Texts that still agree here are read
// again up to deep_limit bytes, and those alike even there are compared
// by whole transforms.
constexpr size_t prefix_limit = 16;
constexpr size_t deep_limit = 128;
constexpr size_t piece_bytes = 8;
static_assert(prefix_limit - piece_bytes <= 8, "a tail is packed in eight bytes");

// What an item holds beside its piece while it is sorted: its index, or
// with ref_record the number of its record in the tail store. ref_unknown
// marks an index whose primary bytes go on past the piece but were not
// kept, and are transformed again if the piece turns out to be shared.
constexpr uint32_t ref_record = 0x80000000u;
constexpr uint32_t ref_unknown = 0x40000000u;
constexpr uint32_t ref_index = 0x3fffffffu;

// After the sort an item's piece tells whether its place after the item
// before it was proven by primary weights, where strcoll and the
// transforms agree.
constexpr uint64_t place_proven = 1;

// Names transformed before deciding whether the pieces are shared often
// enough for tails to be kept.
constexpr size_t sample_size = 4096;

struct sort_state {
  text_source texts = {nullptr, nullptr};
  bool reverse = false;
  // The tails of the texts whose pieces may be shared, as items of tail
  // and index, room for every text reserved at once: pages are touched
  // only as records are written.
  sort_item* store = nullptr;
  uint32_t store_used = 0;
  // A filter of the pieces seen (one bit set per piece), false positives
  // costing only a kept tail; empty while tails are not kept.
  std::vector<uint64_t> seen;
  uint64_t seen_mask = 0;
  // Whether texts take their primary weights from the table where it holds
  // their characters.
  bool weight_table = false;

  const char* text(uint32_t index) const { return texts.text(index, texts.context); }
};

// Texts enough to repay weighing characters for the table.
constexpr size_t weight_table_texts = 1024;

// The primary prefix of an index's text, at most capacity bytes.
size_t primary_of(const sort_state& state, uint32_t index, unsigned char* prefix,
                  size_t capacity = prefix_limit) {
  const char* text = state.text(index);
  size_t length;
  if (state.weight_table && table_primary_prefix(text, prefix, capacity, &length)) return length;
  return primary_prefix(text, prefix, capacity);
}

// Up to eight bytes as a number, big-endian and padded with zeros. Primary
// weights hold no zero byte, so numbers compare as the bytes would, the
// shorter of two that agree first.
uint64_t packed_piece(const unsigned char* bytes, size_t length) {
  uint64_t piece = 0;
  for (size_t i = 0; i < piece_bytes && i < length; i++) piece |= uint64_t{bytes[i]} << (56 - 8 * i);
  return piece;
}

// The tail of a prefix of length bytes: the bytes past its piece, packed.
uint64_t tail_of_prefix(const unsigned char* prefix, size_t length) {
  return length > piece_bytes ? packed_piece(prefix + piece_bytes, length - piece_bytes) : 0;
}

size_t slot_of(uint64_t piece, uint64_t mask) {
  return static_cast<size_t>(((piece ^ (piece >> 29)) * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
}

// Marks piece as seen; returns whether it may have been seen before.
bool seen_before(sort_state* state, uint64_t piece) {
  size_t slot = slot_of(piece, state->seen_mask);
  uint64_t bit = uint64_t{1} << (slot & 63);
  uint64_t& word = state->seen[slot >> 6];
  bool was = (word & bit) != 0;
  word |= bit;
  return was;
}

// A filter of bits_per_text bits per text, a power of two in all.
void make_filter(sort_state* state, size_t texts, size_t bits_per_text) {
  size_t bits = 64;
  while (bits < texts * bits_per_text) bits *= 2;
  state->seen.assign(bits / 64, 0);
  state->seen_mask = bits - 1;
}

uint32_t keep_tail(sort_state* state, uint32_t index, uint64_t tail) {
  state->store[state->store_used] = {tail, index};
  return ref_record | state->store_used++;
}

uint32_t index_of(const sort_state& state, uint32_t ref) {
  if (!(ref & ref_record)) return ref & ref_index;
  return state.store[ref & ~ref_record].index;
}

// The item of one text, its primary bytes read once: the piece, and the
// tail kept where the piece may be shared with another text.
sort_item first_look(sort_state* state, uint32_t index) {
  unsigned char prefix[prefix_limit];
  size_t length = primary_of(*state, index, prefix);
  uint64_t piece = packed_piece(prefix, length);
  uint32_t ref = index;
  if (!state->seen.empty()) {
    bool shared = seen_before(state, piece);
    if (length > piece_bytes)
      ref = shared ? keep_tail(state, index, tail_of_prefix(prefix, length)) : ref_unknown | index;
  } else if (length > piece_bytes) {
    ref = ref_unknown | index;
  }
  return {piece, ref};
}

// The tail of an item and its index, its primary bytes read again where
// its tail was not kept.
sort_item tail_and_index(const sort_state& state, uint32_t ref) {
  if (ref & ref_record) return state.store[ref & ~ref_record];
  if (!(ref & ref_unknown)) return {0, ref};
  uint32_t index = ref & ref_index;
  unsigned char prefix[prefix_limit];
  size_t length = primary_of(state, index, prefix);
  return {tail_of_prefix(prefix, length), index};
}

// Gives every item its piece. The first texts tell whether pieces are
// shared: in a folder of names built from common words most are, and the
// tails are kept, so that no text is read twice; where few are, nothing
// more is kept, and the rare shared piece costs a second look.
void look_at_all(sort_state* state, sort_item* items, size_t count) {
  size_t sample = std::min(count, sample_size);
  make_filter(state, sample, 16);
  size_t shared = 0;
  for (size_t k = 0; k < sample; k++) {
    uint32_t index = items[k].index;
    unsigned char prefix[prefix_limit];
    size_t length = primary_of(*state, index, prefix);
    uint64_t piece = packed_piece(prefix, length);
    shared += seen_before(state, piece);
    items[k] = {piece, length > piece_bytes ? ref_unknown | index : index};
  }
  if (shared * 16 < sample) {
    std::vector<uint64_t>().swap(state->seen);
  } else {
    make_filter(state, count, 4);
    for (size_t k = 0; k < sample; k++) seen_before(state, items[k].piece);
  }
  for (size_t k = sample; k < count; k++) items[k] = first_look(state, items[k].index);
}

// Orders items holding plain indices, texts whose first primary bytes are
// all alike, by their whole transforms, equal ones in index order; their
// places are left unproven.
void sort_by_whole_keys(sort_state* state, sort_item* items, size_t count) {
  static text_arena keys;
  arena_reset(&keys);
  struct keyed_item {
    const char* key;
    uint32_t index;
  };
  std::vector<keyed_item> keyed(count);
  for (size_t i = 0; i < count; i++)
    keyed[i] = {collation_key(state->text(items[i].index), &keys), items[i].index};
  bool reverse = state->reverse;
  std::sort(keyed.begin(), keyed.end(), [reverse](const keyed_item& a, const keyed_item& b) {
    int result = strcmp(a.key, b.key);
    if (result != 0) return reverse ? result > 0 : result < 0;
    return a.index < b.index;
  });
  for (size_t i = 0; i < count; i++) items[i] = {0, keyed[i].index};
}

// Whether a prefix whose tail is the one given holds all of its text's
// primary weights: it ends before the tail is full, or with the level end.
bool primary_ended(uint64_t tail) {
  uint64_t last = tail & 0xFF;
  return last == 0 || last == collation_level_end;
}

// Orders items holding plain indices whose kept prefixes agree and go on,
// by their primary prefixes up to deep_limit bytes, read again and kept
// only while they are sorted; texts alike even there go on to whole
// transforms.
void sort_by_deep_prefix(sort_state* state, sort_item* items, size_t count) {
  static text_arena prefixes;
  arena_reset(&prefixes);
  struct deep_item {
    const unsigned char* bytes;
    uint32_t length;
    uint32_t index;
  };
  std::vector<deep_item> deep(count);
  for (size_t i = 0; i < count; i++) {
    unsigned char prefix[deep_limit];
    size_t length = primary_of(*state, items[i].index, prefix, deep_limit);
    const char* kept = arena_copy(&prefixes, reinterpret_cast<const char*>(prefix), length);
    deep[i] = {reinterpret_cast<const unsigned char*>(kept), static_cast<uint32_t>(length),
               items[i].index};
  }
  auto compare = [](const deep_item& a, const deep_item& b) {
    int result = memcmp(a.bytes, b.bytes, std::min(a.length, b.length));
    return result != 0 ? result : (a.length > b.length) - (a.length < b.length);
  };
  bool reverse = state->reverse;
  std::sort(deep.begin(), deep.end(), [&](const deep_item& a, const deep_item& b) {
    int result = compare(a, b);
    if (result != 0) return reverse ? result > 0 : result < 0;
    return a.index < b.index;
  });
  for (size_t i = 0; i < count; i++) items[i] = {0, deep[i].index};
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && compare(deep[end], deep[start]) == 0) end++;
    if (end - start > 1) sort_by_whole_keys(state, items + start, end - start);
    if (start > 0) items[start].piece = place_proven;
    start = end;
  }
}

// Orders a run of items that share their piece by their tails, which
// take the pieces' place in the items; a group that shares its tail too
// is read again deeper, or where its primary weights end there, goes on
// to whole transforms. Where pieces are seldom shared, the tails are
// found by a second look and the store stays all but untouched.
void sort_shared_piece(sort_state* state, sort_item* run, size_t length) {
  for (size_t i = 0; i < length; i++) run[i] = tail_and_index(*state, run[i].index);
  bool reverse = state->reverse;
  std::sort(run, run + length, [reverse](const sort_item& a, const sort_item& b) {
    if (a.piece != b.piece) return reverse ? b.piece < a.piece : a.piece < b.piece;
    return a.index < b.index;
  });
  for (size_t start = 0; start < length;) {
    uint64_t tail = run[start].piece;
    size_t end = start + 1;
    while (end < length && run[end].piece == tail) end++;
    for (size_t i = start; i < end; i++) run[i].piece = 0;
    if (end - start > 1) {
      if (primary_ended(tail))
        sort_by_whole_keys(state, run + start, end - start);
      else
        sort_by_deep_prefix(state, run + start, end - start);
    }
    if (start > 0) run[start].piece = place_proven;
    start = end;
  }
}

// Sorts by pieces, then each run of a shared piece by its tails; marks the
// places proven by primary weights. A piece holds nothing past the primary
// weights, so two pieces that differ always differ there.
void sort_by_primary(sort_state* state, sort_item* items, size_t count) {
  bool reverse = state->reverse;
  std::sort(items, items + count, [reverse](const sort_item& a, const sort_item& b) {
    return reverse ? b.piece < a.piece : a.piece < b.piece;
  });
  for (size_t start = 0; start < count;) {
    uint64_t piece = items[start].piece;
    size_t end = start + 1;
    while (end < count && items[end].piece == piece) end++;
    if (end - start > 1) {
      sort_shared_piece(state, items + start, end - start);
    } else {
      items[start] = {0, index_of(*state, items[start].index)};
    }
    if (start > 0) items[start].piece = place_proven;
    start = end;
  }
}

// Whether the text of a goes after that of b in the order wanted.
bool goes_after(const sort_state& state, uint32_t a, uint32_t b) {
  const char* a_text = state.text(a);
  const char* b_text = state.text(b);
  int result = strcmp(a_text, b_text);
  if (result != 0) result = strcoll(a_text, b_text);
  if (state.reverse) result = -result;
  return result != 0 ? result > 0 : a > b;
}

// glibc's strxfrm disagrees with its strcoll on a few pairs of texts (some
// that differ only in punctuation and case, beyond their primary weights),
// so an order by transforms can hold inversions; the order wanted is
// strcoll's. The inversions are rare and close together, so one pass over
// adjacent pairs moves each misplaced item back by insertion. A pair whose
// place was proven by primary weights needs no strcoll, unless an
// insertion has just changed who stands before it.
void repair_collation_order(const sort_state& state, sort_item* items, size_t count) {
  bool moved = false;
  for (size_t i = 1; i < count; i++) {
    bool proven = !moved && items[i].piece == place_proven;
    moved = false;
    if (proven || !goes_after(state, items[i - 1].index, items[i].index)) continue;
    sort_item held = items[i];
    size_t place = i;
    do {
      items[place] = items[place - 1];
      place--;
    } while (place > 0 && goes_after(state, items[place - 1].index, held.index));
    items[place] = held;
    moved = true;
  }
}

}  // namespace

// strcoll costs many times strcmp, so each text's primary weights are read
// once, from its transform or in a large directory mostly from the weight
// table: the first eight bytes become the item's piece, and the items are
// sorted as numbers. Only texts that share a piece need more: the next
// primary bytes, kept from that one reading where pieces prove to be
// shared, a deeper reading where even those agree, and whole transforms
// for the few alike there too. Texts too many for the item's fields are
// all ordered by whole transforms.
void sort_by_collation(sort_item* items, size_t count, text_source texts, bool reverse) {
  sort_state state;
  state.texts = texts;
  state.reverse = reverse;
  if (count > ref_index) {
    sort_by_whole_keys(&state, items, count);
  } else {
    state.weight_table = count >= weight_table_texts;
    if (state.weight_table) prepare_weight_table();
    state.store = static_cast<sort_item*>(alloc_or_die(count * sizeof(sort_item)));
    look_at_all(&state, items, count);
    std::vector<uint64_t>().swap(state.seen);
    sort_by_primary(&state, items, count);
    free(state.store);
  }
  repair_collation_order(state, items, count);
}
