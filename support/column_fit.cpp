// Column fitting at a cost that does not grow with the line width.
//
// Judging every candidate over every entry costs entries times candidates,
// and the candidates grow with the width. Downwards, all candidates with
// the same number of rows put every entry in the same column, so one
// judgement per distinct row count serves them all; row counts are judged
// from the fewest up (the most columns first), and a column's widest entry
// comes from a table of maxima over runs of 2^k entries, so a row count
// costs one lookup per column. Across, a candidate whose first row alone
// is too wide is ruled out from a running sum; only the others are judged
// over all entries, row by row.
#include "support/column_fit.h"

#include <algorithm>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// a / b rounded up, without the overflow of a + b - 1.
int ceil_div(int a, int b) { return a / b + (a % b != 0); }

// What a column holding an entry of width w must be: its separator unless
// it is the last column, and never less than the initial 3.
int64_t column_width(int w, bool last) { return std::max<int64_t>(3, last ? w : int64_t{w} + 2); }

// Whether an entry of width w widens a column from its initial 3.
bool widens(int w, bool last) { return column_width(w, last) > 3; }

// Judges the candidate of c columns entry by entry, as the rule reads,
// storing its column widths; stops at the widening that rules it out.
bool judge_entries(const int* widths, int count, int line_width, int c, bool downwards,
                   int* column_widths) {
  int rows = ceil_div(count, c);
  std::fill_n(column_widths, c, 3);
  int64_t total = int64_t{3} * c;
  bool fits = true;
  for (int i = 0; i < count; i++) {
    int column = downwards ? i / rows : i % c;
    int64_t real = column_width(widths[i], column == c - 1);
    if (real <= column_widths[column]) continue;
    total += real - column_widths[column];
    column_widths[column] = static_cast<int>(real);
    fits = total < line_width;
    if (!fits) return false;
  }
  return fits;
}

// Maxima of runs of 2^level entries: maxima[i] is the widest of entries i
// to i + 2^level - 1, for every i where that run lies within the table.
// Raising the level combines two runs in place, lowest index first, so the
// run read at i + half is still of the level below.
struct run_maxima {
  int* maxima;
  int count;
  int level = 0;

  void raise_to(int level_wanted) {
    for (; level < level_wanted; level++) {
      int half = 1 << level;
      for (int i = 0; i + 2 * half <= count; i++) maxima[i] = std::max(maxima[i], maxima[i + half]);
    }
  }

  // The widest entry of [first, first + length): two overlapping runs
  // when length is between 2^level and 2^(level + 1), else entry by entry
  // (only a shorter last column).
  int widest(const int* widths, int first, int length) const {
    if (length >> level != 1) return *std::max_element(widths + first, widths + first + length);
    return std::max(maxima[first], maxima[first + length - (1 << level)]);
  }
};

// The candidates from u to c_max share rows rows, and so their u used
// columns (u = ceil(count / rows)); those above u columns add empty
// columns of 3 and charge every used column its separator. Returns the
// most columns among them that fit, or 0.
int judge_row_count(const int* widths, int count, int line_width, int rows, int u, int c_max,
                    run_maxima* maxima) {
  maxima->raise_to(31 - __builtin_clz(static_cast<unsigned>(rows)));
  int64_t with_separators = 0;  // every used column charged its separator
  bool widened = false;         // some used column but the last widened so charged
  for (int column = 0; column + 1 < u; column++) {
    int w = maxima->widest(widths, column * rows, rows);
    with_separators += column_width(w, false);
    widened = widened || widens(w, false);
    // The last used column adds at least 3 whatever the candidate.
    if (widened && with_separators + 3 >= line_width) return 0;
  }
  int last_first = (u - 1) * rows;
  int last = maxima->widest(widths, last_first, count - last_first);
  int64_t as_last = with_separators + column_width(last, true);
  bool widened_as_last = widened || widens(last, true);
  with_separators += column_width(last, false);
  widened = widened || widens(last, false);
  if (c_max > u) {
    if (!widened) return c_max;
    // Each empty column adds 3: the most that stay below the line width.
    int64_t room = (line_width - 1 - with_separators) / 3;
    if (with_separators < line_width && room >= 1)
      return static_cast<int>(std::min<int64_t>(c_max, u + room));
  }
  return !widened_as_last || as_last < line_width ? u : 0;
}

int fit_downwards(const int* widths, int count, int line_width, int candidates, int* scratch) {
  std::copy_n(widths, count, scratch);
  run_maxima maxima = {scratch, count};
  // c is the most columns not judged yet; with c >= 2 columns over at
  // least c entries, the fewest columns with the same rows, u, is 2 or more.
  for (int c = candidates; c >= 2;) {
    int rows = ceil_div(count, c);
    int u = ceil_div(count, rows);
    int chosen = judge_row_count(widths, count, line_width, rows, u, c, &maxima);
    if (chosen != 0) return chosen;
    c = u - 1;
  }
  return 1;
}

// Sets widest[0, length) to base[0, length), each at least 3, widened to
// row[0, length), and returns the sum of the widenings by row. A loop the
// compiler vectorises; length at most 2^15, so that the 32-bit sum cannot
// overflow. base may be widest itself.
template <typename narrow_width>
uint32_t widen_each(narrow_width* widest, const narrow_width* base, const narrow_width* row,
                    int length) {
  uint32_t grown = 0;
  for (int j = 0; j < length; j++) {
    narrow_width start = std::max<narrow_width>(3, base[j]);
    narrow_width more = row[j] > start ? static_cast<narrow_width>(row[j] - start) : 0;
    widest[j] = static_cast<narrow_width>(start + more);
    grown += more;
  }
  return grown;
}

uint32_t widen_columns(uint16_t* widest, const uint16_t* base, const uint16_t* row, int length) {
  return widen_each(widest, base, row, length);
}

// Byte widths, 16 columns at a time where the processor allows: the
// widenings are summed by the sum-of-differences instruction instead of
// being widened to 32 bits.
uint32_t widen_columns(uint8_t* widest, const uint8_t* base, const uint8_t* row, int length) {
#ifndef __SSE2__
  return widen_each(widest, base, row, length);
#else
  const __m128i three = _mm_set1_epi8(3);
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  int j = 0;
  for (; j + 16 <= length; j += 16) {
    __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + j));
    __m128i start = _mm_max_epu8(three, from);
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    __m128i more = _mm_subs_epu8(next, start);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(widest + j), _mm_add_epi8(start, more));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(more, zero));
  }
  uint32_t grown = static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                   static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  return grown + widen_each(widest + j, base + j, row + j, length - j);
#endif
}

// Judges the across candidate of c columns over narrow widths (entry
// widths plus the separator, in bytes when they all fit one, else in
// 16-bit words), row by row, with the column maxima stored after them.
// The first row's total is known (first_row), so judging starts at the
// second row, whose pass also sets the columns from the first. The verdict
// is taken after every chunk of a row: the total only grows, so the first
// time it reaches the line width after a widening is the rule's verdict.
template <typename narrow_width>
bool judge_across(narrow_width* narrow, int count, int line_width, int c, int64_t first_row) {
  constexpr int chunk = 1 << 12;
  narrow_width* widest = narrow + count;
  int64_t total = first_row;
  bool widened = total > int64_t{3} * c;
  int widest_last = std::max(3, narrow[c - 1] - 2);  // charged without separator
  for (int64_t first = c; first < count; first += c) {
    int length = static_cast<int>(std::min<int64_t>(c, count - first));
    const narrow_width* row = narrow + first;
    // The second row widens the first row's widths; later rows the maxima.
    const narrow_width* base = first == c ? narrow : widest;
    int before_last = std::min(length, c - 1);
    for (int start = 0; start < before_last; start += chunk) {
      int part = std::min(chunk, before_last - start);
      uint32_t grown = widen_columns(widest + start, base + start, row + start, part);
      total += grown;
      widened = widened || grown > 0;
      if (widened && total >= line_width) return false;
    }
    if (first == c)
      for (int j = before_last; j + 1 < c; j++) widest[j] = std::max<narrow_width>(3, narrow[j]);
    if (length == c && row[c - 1] - 2 > widest_last) {
      total += row[c - 1] - 2 - widest_last;
      widest_last = row[c - 1] - 2;
      widened = true;
      if (total >= line_width) return false;
    }
  }
  return !widened || total < line_width;
}

// The entry widths plus the separator in scratch, as narrow_width values,
// with room after them for the column maxima of any candidate.
template <typename narrow_width>
narrow_width* narrow_copy(const int* widths, int count, int* scratch) {
  auto* narrow = reinterpret_cast<narrow_width*>(scratch);
  for (int i = 0; i < count; i++) narrow[i] = static_cast<narrow_width>(widths[i] + 2);
  return narrow;
}

int fit_across(const int* widths, int count, int line_width, int candidates, int* column_widths,
               int* scratch) {
  // Narrow widths when every entry allows them (all but absurd names);
  // the narrower, the more columns one instruction judges.
  int widest_entry = *std::max_element(widths, widths + count);
  uint8_t* bytes = nullptr;
  uint16_t* words = nullptr;
  if (widest_entry <= UINT8_MAX - 2)
    bytes = narrow_copy<uint8_t>(widths, count, scratch);
  else if (widest_entry <= UINT16_MAX - 2)
    words = narrow_copy<uint16_t>(widths, count, scratch);
  // The first row of c columns holds entries 0 to c - 1: before_last is
  // the sum of the widths of its first c - 1 columns, first_widening the
  // first entry that widens a column that is not the last.
  int64_t before_last = 0;
  int first_widening = count;
  for (int i = 0; i + 1 < candidates; i++) {
    before_last += column_width(widths[i], false);
    if (first_widening == count && widens(widths[i], false)) first_widening = i;
  }
  for (int c = candidates; c >= 2; c--) {
    int64_t first_row = before_last + column_width(widths[c - 1], true);
    bool widened = first_widening < c - 1 || widens(widths[c - 1], true);
    if (!widened || first_row < line_width) {
      bool fits = bytes   ? judge_across(bytes, count, line_width, c, first_row)
                  : words ? judge_across(words, count, line_width, c, first_row)
                          : judge_entries(widths, count, line_width, c, false, column_widths);
      if (fits) return c;
    }
    before_last -= column_width(widths[c - 2], false);
  }
  return 1;
}

}  // namespace

int fit_column_count(const int* widths, int count, int line_width, int candidates,
                     bool downwards, int* column_widths, int* scratch) {
  int chosen =
      downwards ? fit_downwards(widths, count, line_width, candidates, scratch)
                : fit_across(widths, count, line_width, candidates, column_widths, scratch);
  // The widths of the chosen candidate; one column is taken without judging.
  judge_entries(widths, count, line_width, chosen, downwards, column_widths);
  return chosen;
}
