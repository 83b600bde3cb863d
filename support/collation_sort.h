// Sorting texts in the order of the current locale's collation (strcoll's
// order) by their primary weights, eight bytes at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#ifndef TARV_REFERENCE_NAME_ORDER
#define TARV_REFERENCE_NAME_ORDER 0
#endif

// Whether the build orders names by strcoll alone, the reference twin of
// the fast path below, so that a fault can be bisected by building both.
inline constexpr bool reference_name_order = TARV_REFERENCE_NAME_ORDER != 0;

// An item of a sort: a number it is ordered by and the index of its entry,
// twelve bytes, so that a large directory's order costs little memory.
struct __attribute__((packed)) sort_item {
  uint64_t piece;
  uint32_t index;
};

// Where a sort finds the text of an index.
struct text_source {
  const char* (*text)(uint32_t index, const void* context);
  const void* context;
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
