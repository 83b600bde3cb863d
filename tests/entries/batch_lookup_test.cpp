#include "entries/batch_lookup.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// The total of a listing stops at the largest count instead of wrapping,
// so it is never smaller than an entry's.
TEST(BlockSum, StopsAtTheLargestCount) {
  struct row {
    uint64_t sum, blocks, total;
  };
  const row rows[] = {
      {0, 0, 0},
      {4, 8, 12},
      {UINT64_MAX - 8, 8, UINT64_MAX},
      {8, UINT64_MAX, UINT64_MAX},
      {UINT64_MAX - 7, 8, UINT64_MAX},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX},
      {uint64_t{1} << 63, uint64_t{1} << 63, UINT64_MAX},
  };
  for (const row& r : rows) EXPECT_EQ(add_to_block_sum(r.sum, r.blocks), r.total) << r.sum << " + " << r.blocks;
}

}  // namespace
