/*
 * Sizes the index field of packed sort items.
 */
#include "support/keyed_sort.h"

int index_bits_for(size_t count) {
  // Counts up to 2 give 1; 1000 gives 10.
  int bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) < count) bits++;
  return bits;
}
