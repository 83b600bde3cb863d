#include "support/collation_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/collation_key.h"
#include "support/text_arena.h"
#include "support/weight_table.h"

namespace {

// Primary bytes are compared eight at a time, as numbers; texts alike in
// their first deep_limit bytes are compared by whole transforms.
constexpr size_t piece_bytes = 8;
constexpr size_t deep_limit = 128;

// After the sort an item's piece tells whether its place after the item
// before it was proven by primary weights, where strcoll and the
// transforms agree.
constexpr uint64_t place_proven = 1;

struct sort_state {
  text_source texts = {nullptr, nullptr};
  bool reverse = false;
  // Whether texts take their primary weights from the table where it holds
  // their characters.
  bool weight_table = false;

  const char* text(uint32_t index) const { return texts.text(index, texts.context); }
};

// Texts enough to repay weighing characters for the table.
constexpr size_t weight_table_texts = 1024;

// The primary prefix of an index's text, at most capacity bytes.
size_t primary_of(const sort_state& state, uint32_t index, unsigned char* prefix, size_t capacity) {
  const char* text = state.text(index);
  size_t length;
  if (state.weight_table && table_primary_prefix(text, prefix, capacity, &length)) return length;
  return primary_prefix(text, prefix, capacity);
}

// Bytes skip to skip + 7 of the primary weights of an index's text as a
// number, big-endian and padded with zeros. Primary weights hold no zero
// byte, so numbers compare as the bytes would, the shorter of two that
// agree first.
uint64_t piece_at(const sort_state& state, uint32_t index, size_t skip) {
  unsigned char prefix[deep_limit];
  size_t length = primary_of(state, index, prefix, skip + piece_bytes);
  return packed_piece(reinterpret_cast<const char*>(prefix), length, skip, 0);
}

// Whether the primary weights of a text end within the piece: it is padded,
// or its last byte is the level end.
bool primary_ended(uint64_t piece) {
  uint64_t last = piece & 0xFF;
  return last == 0 || last == collation_level_end;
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

// Orders items whose texts agree in their first skip primary bytes by the
// pieces they hold, the next eight; each run that shares its piece takes
// the eight after, read again, and so on, as a radix sort by pieces, so
// that nothing is kept beside the items. Runs whose primary weights end
// within their piece, or agree to deep_limit, go on to whole transforms.
// Marks the places proven by primary weights.
void sort_by_pieces(sort_state* state, sort_item* items, size_t count, size_t skip) {
  bool reverse = state->reverse;
  std::sort(items, items + count, [reverse](const sort_item& a, const sort_item& b) {
    if (a.piece != b.piece) return reverse ? b.piece < a.piece : a.piece < b.piece;
    return a.index < b.index;
  });
  for (size_t start = 0; start < count;) {
    uint64_t piece = items[start].piece;
    size_t end = start + 1;
    while (end < count && items[end].piece == piece) end++;
    size_t length = end - start;
    sort_item* run = items + start;
    if (length == 1) {
      run->piece = 0;
    } else if (primary_ended(piece) || skip + 2 * piece_bytes > deep_limit) {
      sort_by_whole_keys(state, run, length);
    } else {
      for (size_t i = 0; i < length; i++)
        run[i].piece = piece_at(*state, run[i].index, skip + piece_bytes);
      sort_by_pieces(state, run, length, skip + piece_bytes);
    }
    if (start > 0) run->piece = place_proven;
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
// from its transform or in a large directory mostly from the weight table:
// their first eight bytes become the item's piece, and the items are
// sorted as numbers. Only texts that share a piece are read again, eight
// bytes deeper at each step, and the few alike to the depth limit are
// ordered by whole transforms.
void sort_by_collation(sort_item* items, size_t count, text_source texts, bool reverse) {
  sort_state state;
  state.texts = texts;
  state.reverse = reverse;
  state.weight_table = count >= weight_table_texts;
  if (state.weight_table) prepare_weight_table();
  for (size_t i = 0; i < count; i++) items[i].piece = piece_at(state, items[i].index, 0);
  sort_by_pieces(&state, items, count, 0);
  repair_collation_order(state, items, count);
}
