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

// Where the texts of a run may pick up reading: a text the table read
// whole and a mark of it, for the texts that begin with the same bytes.
struct resume_point {
  const char* text = nullptr;
  weight_mark mark;
};

// Whether text begins with the bytes before the point's mark.
bool resumes_at(const char* text, const resume_point& point) {
  return point.text != nullptr && point.mark.bytes > 0 &&
         strncmp(text, point.text, point.mark.bytes) == 0;
}

// Bytes skip to skip + 7 of the primary weights of text as a number,
// big-endian and padded with zeros. Primary weights hold no zero byte, so
// numbers compare as the bytes would, the shorter of two that agree first.
// The table's reading picks up at the first of the points that text
// begins as; when mark is given and the table served the text, it
// receives a point for the texts that begin as this one, at most skip
// weights in.
uint64_t piece_of(const sort_state& state, const char* text, size_t skip,
                  const resume_point* points, int point_count, resume_point* mark) {
  weight_mark from;
  for (int k = 0; k < point_count; k++) {
    if (!resumes_at(text, points[k])) continue;
    from = points[k].mark;
    break;
  }
  unsigned char prefix[deep_limit];
  size_t capacity = skip + piece_bytes, length;
  if (state.weight_table && table_primary_prefix(text, prefix, capacity, &length, from)) {
    if (mark) *mark = {text, table_weight_mark(text, from, skip)};
  } else {
    length = primary_prefix(text, prefix, capacity);
  }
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

// Orders items by their pieces alone (items with equal pieces end up in
// any order), looking at the bytes of the pieces from the one at shift
// down. A large set goes through an in-place radix sort by bytes
// (American flag sort: two passes over the items a byte, no second array,
// no comparisons); a small one, where the passes over the buckets would
// cost more than they save, through comparisons.
void sort_by_piece_bytes(sort_item* items, size_t count, int shift, bool reverse) {
  constexpr size_t comparison_limit = 256;
  if (count <= comparison_limit) {
    std::sort(items, items + count, [reverse](const sort_item& a, const sort_item& b) {
      return reverse ? b.piece < a.piece : a.piece < b.piece;
    });
    return;
  }
  auto bucket_of = [&shift, reverse](const sort_item& item) {
    unsigned byte = static_cast<unsigned>(item.piece >> shift) & 0xFF;
    return reverse ? 0xFF - byte : byte;
  };
  size_t counts[256];
  // A byte that all the items share sorts nothing: the next one is taken.
  for (;; shift -= 8) {
    memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < count; i++) counts[bucket_of(items[i])]++;
    if (counts[bucket_of(items[0])] < count) break;
    if (shift == 0) return;
  }
  size_t next[256], ends[256];
  for (size_t b = 0, at = 0; b < 256; b++) {
    next[b] = at;
    at += counts[b];
    ends[b] = at;
  }
  for (size_t b = 0; b < 256; b++) {
    while (next[b] < ends[b]) {
      sort_item held = items[next[b]];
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
    if (counts[b] > 1) sort_by_piece_bytes(items + at, counts[b], shift - 8, reverse);
}

// Orders items whose texts agree in their first skip primary bytes by the
// pieces they hold, the next eight; each run that shares its piece takes
// the eight after, read again, and so on, as a radix sort by pieces, so
// that nothing is kept beside the items. A run's texts pick up reading
// where its first text, or the first text of the run around it (from),
// shows they may: texts alike in their weights mostly begin with the same
// bytes. Runs whose primary weights end within their piece, or agree to
// deep_limit, go on to whole transforms. Marks the places proven by
// primary weights.
void sort_by_pieces(sort_state* state, sort_item* items, size_t count, size_t skip,
                    const resume_point& from) {
  sort_by_piece_bytes(items, count, 56, state->reverse);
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
      size_t deeper = skip + piece_bytes;
      resume_point points[2] = {{}, from};
      run[0].piece = piece_of(*state, state->text(run[0].index), deeper, &points[1], 1, &points[0]);
      for (size_t i = 1; i < length; i++)
        run[i].piece = piece_of(*state, state->text(run[i].index), deeper, points, 2, nullptr);
      sort_by_pieces(state, run, length, deeper, points[0].text ? points[0] : from);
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
  for (size_t i = 0; i < count; i++)
    items[i].piece = piece_of(state, state.text(items[i].index), 0, nullptr, 0, nullptr);
  sort_by_pieces(&state, items, count, 0, resume_point{});
  repair_collation_order(state, items, count);
}
