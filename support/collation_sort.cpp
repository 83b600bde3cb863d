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

// Texts enough to repay weighing characters for the table; fewer are
// sorted by strcoll alone.
constexpr size_t weight_table_texts = 1024;

// A step of the sort that calls strcoll, planned while the pieces are
// sorted and made once all are known: a sort of the items from start to
// end, or a merge of the sorted parts before and from middle.
struct strcoll_step {
  uint32_t start, middle, end;
  bool merge;
};

// Where the texts of a run may pick up reading: a text the table read
// whole and a mark of it, for the texts that begin with the same bytes.
struct resume_point {
  const char* text = nullptr;
  weight_mark mark;
};

// The comparisons std::sort makes at most, as planned: count log2 count
// and count more.
uint64_t sort_comparisons(size_t count) {
  return count < 2 ? 0 : count * (std::bit_width(count) + 1);
}

// The comparisons of a merge of sorted parts first and second long: the
// shorter times log2 of the longer, each of its items put in its place by
// binary search.
uint64_t merge_comparisons(size_t first, size_t second) {
  if (first == 0 || second == 0) return 0;
  return std::min(first, second) * std::bit_width(std::max(first, second));
}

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
  unsigned char weights[deep_limit];
  size_t length;
  if (!table_primary_prefix(text, weights, skip + piece_bytes, &length, from)) return false;
  if (mark) *mark = {text, table_weight_mark(text, from, skip)};
  *piece = packed_piece(reinterpret_cast<const char*>(weights), length, skip, 0);
  return true;
}

// Whether the primary weights of a text end within the piece: it is padded,
// or its last byte is the level end.
bool primary_ended(uint64_t piece) {
  uint64_t last = piece & 0xFF;
  return last == 0 || last == collation_level_end;
}

// The collating order as an order of the keyed sort: the pieces are a
// text's primary weights, eight bytes at a time, from the weight table.
// Runs that share their piece are read again eight bytes deeper; runs
// whose primary weights end within their piece, or agree to deep_limit,
// are alike in everything primary weights tell and get a strcoll sort, and
// so do the texts of a run the table cannot serve deeper, which then get a
// merge into the run. Those strcoll steps are only planned here, so that
// their cost is known before any is made.
struct collation_order {
  text_order names = {};
  bool reverse = false;
  sort_item* items = nullptr;
  collation_work work;
  // The comparisons of the merges planned: the work a sort by strcoll
  // alone would not do.
  uint64_t merge_work = 0;
  std::vector<strcoll_step> steps;
  // Where the texts of the run being keyed at each depth (in pieces) pick
  // up reading: texts alike in their weights mostly begin with the same
  // bytes, so a run's texts pick up where its first text, or the first
  // text of the run around it, shows they may.
  resume_point from[deep_limit / piece_bytes];

  uint32_t at(const sort_item* item) const { return static_cast<uint32_t>(item - items); }

  // Plans a sort by strcoll of the items from start to end.
  void plan_sort(const sort_item* start, const sort_item* end) {
    size_t count = end - start;
    if (count < 2) return;
    work.comparisons += sort_comparisons(count);
    steps.push_back({at(start), at(start), at(end), false});
  }

  // Gives each item its piece at skip; the items the table cannot serve
  // are moved to the end, and the count of the others is returned. The
  // first text served picks up reading at the point of the run around,
  // and leaves its own point for the runs within; the others pick up at
  // either.
  size_t take_pieces(sort_item* run, size_t count, wide_layout, size_t skip) {
    size_t depth = skip / piece_bytes;
    resume_point points[2] = {{}, depth > 0 ? from[depth - 1] : resume_point{}};
    size_t served = count;
    bool first = true;
    for (size_t i = 0; i < served;) {
      const char* text = names.text(run[i].index);
      uint64_t piece;
      bool taken = first ? piece_of(text, skip, points + 1, 1, points, &piece)
                         : piece_of(text, skip, points, 2, nullptr, &piece);
      if (!taken) {
        std::swap(run[i], run[--served]);
        continue;
      }
      run[i++].piece = piece;
      first = false;
    }
    from[depth] = depth == 0 || !points[0].text ? points[1] : points[0];
    return served;
  }

  run_step after_run(uint64_t piece, size_t skip) const {
    return primary_ended(piece) || skip + 2 * piece_bytes > deep_limit ? run_tied : run_deeper;
  }

  void sort_ties(sort_item* run, size_t length, wide_layout) { plan_sort(run, run + length); }

  // Plans the sort of the items the table could not serve, the last count -
  // served, by strcoll, and their merge with the others.
  void place_unkeyed(sort_item* run, size_t served, size_t count) {
    plan_sort(run + served, run + count);
    uint64_t comparisons = merge_comparisons(served, count - served);
    if (comparisons == 0) return;
    work.comparisons += comparisons;
    merge_work += comparisons;
    steps.push_back({at(run), at(run + served), at(run + count), true});
  }
};

// Merges the two sorted parts of items, the first first long, by putting
// each item of the shorter part in its place among the longer by binary
// search.
void merge_parts(const text_order& names, sort_item* items, size_t first, size_t count) {
  auto before = [&names](const sort_item& a, const sort_item& b) {
    return names.goes_after(b.index, a.index);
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
void take_steps(const collation_order& order) {
  for (const strcoll_step& step : order.steps) {
    sort_item* start = order.items + step.start;
    if (step.merge)
      merge_parts(order.names, start, step.middle - step.start, step.end - step.start);
    else
      sort_by_comparison(start, step.end - step.start, wide_layout{}, order.names);
  }
}

}  // namespace

void sort_by_strcoll(sort_item* items, size_t count, text_source texts, bool reverse) {
  sort_by_comparison(items, count, wide_layout{}, text_order{texts, false, reverse});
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
  collation_order order;
  order.names = {texts, false, reverse};
  order.reverse = reverse;
  order.items = items;
  if (reference_name_order || count < weight_table_texts) {
    sort_by_strcoll(items, count, texts, reverse);
    return order.work;
  }
  order.work.allowance = sort_comparisons(count) / 2;
  prepare_weight_table(count);
  keyed_sort(items, count, wide_layout{}, order);
  if (order.merge_work > order.work.allowance) {
    order.work.fell_back = true;
    sort_by_strcoll(items, count, texts, reverse);
  } else {
    take_steps(order);
  }
  return order.work;
}
