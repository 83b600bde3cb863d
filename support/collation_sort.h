// Sorting texts in the order of the current locale's collation (strcoll's
// order) by their primary weights, eight bytes at a time.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Orders items (which arrive holding their indices, pieces unused) so that
// their texts follow strcoll, or the reverse of it when reverse is set;
// equal texts keep index order. The pieces leave as scratch.
void sort_by_collation(sort_item* items, size_t count, text_source texts, bool reverse);
