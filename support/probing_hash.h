// Hash sets by open addressing with linear probing: a power-of-two array of
// slots, 0 marking a free one, kept at most half full. A plain record
// without constructors or destructor, so that one can be a constant-
// initialised global; its array comes from support/alloc, and its owner
// gives it back with release.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

template <typename Slot>
struct probing_slots {
  Slot* slots = nullptr;
  size_t size = 0;
  size_t used = 0;

  // Empties the set into count free slots, a power of two.
  void reset(size_t count) {
    free(slots);
    slots = static_cast<Slot*>(alloc_or_die(count * sizeof(Slot)));
    memset(slots, 0, count * sizeof(Slot));
    size = count;
    used = 0;
  }
  void release() {
    free(slots);
    *this = {};
  }
  // The slot holding what matches accepts, looking from hash on, or the
  // free slot where it belongs.
  template <typename Matches>
  Slot* find(uint64_t hash, Matches matches) const {
    size_t mask = size - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    while (slots[at] != 0 && !matches(slots[at])) at = (at + 1) & mask;
    return &slots[at];
  }
  // Fills a free slot that find gave.
  void take(Slot* free_slot, Slot value) {
    *free_slot = value;
    used++;
  }
  // Doubles the slots before one more is taken would make them over half
  // full, each filled slot moved to where hash_of(slot) leads.
  template <typename Hash>
  void make_room(Hash hash_of) {
    if (2 * used < size) return;
    Slot* old = slots;
    size_t old_size = size;
    slots = nullptr;
    reset(2 * old_size);
    for (size_t k = 0; k < old_size; k++)
      if (old[k] != 0) take(find(hash_of(old[k]), [](Slot) { return false; }), old[k]);
    free(old);
  }
};
