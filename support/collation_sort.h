// Sorting texts in the order of the current locale's collation (strcoll's
// order) by their primary weights, eight bytes at a time, through the
// keyed sort; and the name order of texts that every order ties by.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/keyed_sort.h"

#ifndef TARV_REFERENCE_NAME_ORDER
#define TARV_REFERENCE_NAME_ORDER 0
#endif

// Whether the build orders names by strcoll alone, the reference twin of
// the fast path below, so that a fault can be bisected by building both.
inline constexpr bool reference_name_order = TARV_REFERENCE_NAME_ORDER != 0;

// Where a sort finds the text of an index.
struct text_source {
  const char* (*text)(uint32_t index, const void* context);
  const void* context;
};

// The name order of texts: strcmp in byte order, strcoll otherwise (for
// texts that differ by bytes), turned round when reverse is set.
struct text_order {
  text_source source;
  bool byte_order;
  bool reverse;

  const char* text(uint32_t index) const { return source.text(index, source.context); }
  // Below, at or above 0 as the text of a goes before, with or after b's.
  int compare(uint32_t a, uint32_t b) const {
    const char* a_text = text(a);
    const char* b_text = text(b);
    int result = strcmp(a_text, b_text);
    if (result != 0 && !byte_order) result = strcoll(a_text, b_text);
    return reverse ? -result : result;
  }
  // Whether a goes after b: by text, equal texts in index order.
  bool goes_after(uint32_t a, uint32_t b) const {
    int result = compare(a, b);
    return result != 0 ? result > 0 : a > b;
  }
};

// What a sort by collation planned: the strcoll comparisons of its steps
// at most, the allowance its merges had, and whether it gave the fast
// path up for the reference sort.
struct collation_work {
  uint64_t comparisons = 0;
  uint64_t allowance = 0;
  bool fell_back = false;
};

// Orders items (which arrive holding their indices, pieces unused) so that
// their texts follow strcoll, or the reverse of it when reverse is set;
// equal texts keep index order. The pieces leave as scratch.
collation_work sort_by_collation(sort_item* items, size_t count, text_source texts, bool reverse);

// The same order by std::sort with strcoll as the comparison: the
// reference twin, and what the fast path falls back to.
void sort_by_strcoll(sort_item* items, size_t count, text_source texts, bool reverse);
