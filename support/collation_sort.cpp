#include "support/collation_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "support/collation_key.h"
#include "support/weight_table.h"

namespace {

// Primary bytes are compared eight at a time, as numbers; texts alike in
// their first deep_limit bytes are compared by strcoll.
constexpr size_t piece_bytes = 8;
constexpr size_t deep_limit = 512;

// A step of the sort that calls strcoll, planned while the pieces are
// sorted and made once all are known: a sort of the items from start to
// end, or a merge of the sorted parts before and from middle.
struct strcoll_step {
  uint32_t start, middle, end;
  bool merge;
};

struct sort_state {
  text_source texts = {nullptr, nullptr};
  bool reverse = false;
  collation_work work;
  // The comparisons of the merges planned: the work a sort by strcoll
  // alone would not do.
  uint64_t merge_comparisons = 0;
  std::vector<strcoll_step> steps;
  sort_item* items = nullptr;

  const char* text(uint32_t index) const { return texts.text(index, texts.context); }
};

// Texts enough to repay weighing characters for the table; fewer are
// sorted by strcoll alone.
constexpr size_t weight_table_texts = 1024;

// Whether the text of a goes after that of b in the order wanted, equal
// texts in index order.
bool goes_after(const text_source& texts, bool reverse, uint32_t a, uint32_t b) {
  const char* a_text = texts.text(a, texts.context);
  const char* b_text = texts.text(b, texts.context);
  int result = strcmp(a_text, b_text);
  if (result != 0) result = strcoll(a_text, b_text);
  if (reverse) result = -result;
  return result != 0 ? result > 0 : a > b;
}

bool goes_after(const sort_state& state, uint32_t a, uint32_t b) {
  return goes_after(state.texts, state.reverse, a, b);
}

// The comparisons std::sort makes at most, as planned: count log2 count
// and count more.
uint64_t sort_comparisons(size_t count) {
  return count < 2 ? 0 : count * (std::bit_width(count) + 1);
}

// Plans a sort by strcoll of the items from start to end.
void plan_sort(sort_state* state, const sort_item* start, const sort_item* end) {
  size_t count = end - start;
  if (count < 2) return;
  state->work.comparisons += sort_comparisons(count);
  auto at = [state](const sort_item* item) { return static_cast<uint32_t>(item - state->items); };
  state->steps.push_back({at(start), at(start), at(end), false});
}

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
// big-endian and padded with zeros, from the weight table; false where
// the table cannot serve the text. Primary weights hold no zero byte, so
// numbers compare as the bytes would, the shorter of two that agree
// first. The table's reading picks up at the first of the points that
// text begins as; when mark is given, it receives a point for the texts
// that begin as this one, at most skip weights in.
bool piece_of(const char* text, size_t skip, const resume_point* points, int point_count,
              resume_point* mark, uint64_t* piece) {
  weight_mark from;
  for (int k = 0; k < point_count; k++) {
    if (!resumes_at(text, points[k])) continue;
    from = points[k].mark;
    break;
  }
  unsigned char prefix[deep_limit];
  size_t length;
  if (!table_primary_prefix(text, prefix, skip + piece_bytes, &length, from)) return false;
  if (mark) *mark = {text, table_weight_mark(text, from, skip)};
  *piece = packed_piece(reinterpret_cast<const char*>(prefix), length, skip, 0);
  return true;
}

// Gives each item its piece at skip; the items the table cannot serve
// are moved to the end, and the count of the others is returned. The
// first text served picks up reading at points[1], the point of the run
// around, and leaves its own point in points[0]; the others pick up at
// either.
size_t take_pieces(const sort_state& state, sort_item* items, size_t count, size_t skip,
                   resume_point points[2]) {
  size_t served = count;
  bool first = true;
  for (size_t i = 0; i < served;) {
    const char* text = state.text(items[i].index);
    uint64_t piece;
    bool taken = first ? piece_of(text, skip, points + 1, 1, points, &piece)
                       : piece_of(text, skip, points, 2, nullptr, &piece);
    if (!taken) {
      std::swap(items[i], items[--served]);
      continue;
    }
    items[i++].piece = piece;
    first = false;
  }
  return served;
}

// The comparisons of a merge of sorted parts first and second long: the
// shorter times log2 of the longer, each of its items put in its place by
// binary search.
uint64_t merge_comparisons(size_t first, size_t second) {
  if (first == 0 || second == 0) return 0;
  return std::min(first, second) * std::bit_width(std::max(first, second));
}

// Plans the sort of the items the table could not serve, the last count -
// served, by strcoll, and their merge with the others.
void plan_unserved(sort_state* state, sort_item* items, size_t served, size_t count) {
  plan_sort(state, items + served, items + count);
  uint64_t comparisons = merge_comparisons(served, count - served);
  if (comparisons == 0) return;
  state->work.comparisons += comparisons;
  state->merge_comparisons += comparisons;
  auto at = [state](const sort_item* item) { return static_cast<uint32_t>(item - state->items); };
  state->steps.push_back({at(items), at(items + served), at(items + count), true});
}

// Merges the two sorted parts of items, the first first long, by putting
// each item of the shorter part in its place among the longer by binary
// search.
void merge_parts(const sort_state& state, sort_item* items, size_t first, size_t count) {
  auto before = [&state](const sort_item& a, const sort_item& b) {
    return goes_after(state, b.index, a.index);
  };
  if (count - first <= first) {
    std::vector<sort_item> held(items + first, items + count);
    size_t end = first, write = count;
    for (size_t k = held.size(); k-- > 0;) {
      const sort_item& item = held[k];
      sort_item* place = std::partition_point(
          items, items + end, [&](const sort_item& other) { return before(other, item); });
      size_t moved = items + end - place;
      std::copy_backward(place, items + end, items + write);
      write -= moved;
      end -= moved;
      items[--write] = item;
    }
    return;
  }
  std::vector<sort_item> held(items, items + first);
  size_t read = first, write = 0;
  for (const sort_item& item : held) {
    sort_item* place = std::partition_point(
        items + read, items + count, [&](const sort_item& other) { return before(other, item); });
    size_t moved = place - (items + read);
    std::copy(items + read, place, items + write);
    write += moved;
    read += moved;
    items[write++] = item;
  }
}

// Makes the planned steps in their order: each merge comes after the
// sorts of its parts.
void take_steps(const sort_state& state) {
  for (const strcoll_step& step : state.steps) {
    sort_item* start = state.items + step.start;
    if (step.merge) {
      merge_parts(state, start, step.middle - step.start, step.end - step.start);
      continue;
    }
    std::sort(start, state.items + step.end, [&state](const sort_item& a, const sort_item& b) {
      return goes_after(state, b.index, a.index);
    });
  }
}

// Whether the primary weights of a text end within the piece: it is padded,
// or its last byte is the level end.
bool primary_ended(uint64_t piece) {
  uint64_t last = piece & 0xFF;
  return last == 0 || last == collation_level_end;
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
// deep_limit, are alike in everything primary weights tell, and are
// sorted by strcoll; so are the texts of a run the table cannot serve
// deeper, which are then merged into the run.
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
      // in its place
    } else if (primary_ended(piece) || skip + 2 * piece_bytes > deep_limit) {
      plan_sort(state, run, run + length);
    } else {
      size_t deeper = skip + piece_bytes;
      resume_point points[2] = {{}, from};
      size_t served = take_pieces(*state, run, length, deeper, points);
      sort_by_pieces(state, run, served, deeper, points[0].text ? points[0] : from);
      plan_unserved(state, run, served, length);
    }
    start = end;
  }
}

}  // namespace

void sort_by_strcoll(sort_item* items, size_t count, text_source texts, bool reverse) {
  std::sort(items, items + count, [&texts, reverse](const sort_item& a, const sort_item& b) {
    return goes_after(texts, reverse, b.index, a.index);
  });
}

// strcoll costs many times strcmp, so in a large directory each text's
// primary weights are read from the weight table: their first eight bytes
// become the item's piece, and the items are sorted as numbers. Only texts
// that share a piece are read again, eight bytes deeper at each step.
// strcoll orders only what primary weights leave alike and the texts the
// table cannot serve, which are sorted apart and merged in; nothing is
// transformed by strxfrm, so no text is read whole at every step and no
// transform is kept.
//
// The bound: a sort with strcoll alone makes about count log2 count
// comparisons. The steps that call strcoll are planned first, while the
// pieces are sorted, and made only once all are known. A text is sorted
// by strcoll in one step at most (with the texts alike in their primary
// weights, or with those the table could not serve at the same depth),
// so the sorts together make no more comparisons than the reference;
// only the merges add to it, and their planned comparisons (the shorter
// part times log2 of the longer) are weighed against an allowance of half
// the reference's. Where they exceed it, no step is made and the items,
// all still there in some order, are sorted by strcoll alone: the fast
// path then costs its table reading and radix passes, which call no
// strcoll, and the reference. Hostile names that share their primary
// weights thus cost one strcoll sort of them all, as the reference does.
collation_work sort_by_collation(sort_item* items, size_t count, text_source texts, bool reverse) {
  sort_state state;
  state.texts = texts;
  state.reverse = reverse;
  state.items = items;
  if (reference_name_order || count < weight_table_texts) {
    sort_by_strcoll(items, count, texts, reverse);
    return state.work;
  }
  state.work.allowance = sort_comparisons(count) / 2;
  prepare_weight_table();
  resume_point points[2];
  size_t served = take_pieces(state, items, count, 0, points);
  sort_by_pieces(&state, items, served, 0, resume_point{});
  plan_unserved(&state, items, served, count);
  if (state.merge_comparisons > state.work.allowance) {
    state.work.fell_back = true;
    sort_by_strcoll(items, count, texts, reverse);
  } else {
    take_steps(state);
  }
  return state.work;
}
