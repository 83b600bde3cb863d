#include "entries/batch_lookup.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// A window of 32 lookups: a warm cache takes 1 to 3 µs each and never
// waits; a cold local disk waits now and then, a few tens of µs each on
// average; a FUSE daemon or a server is waited for in every lookup.
TEST(PaceOfLookups, TellsQuickFromSlowFromWaitingInEachLookup) {
  struct row {
    int64_t elapsed_ns;
    bool waited;
    lookup_pace pace;
  };
  const row rows[] = {
      {64000, false, pace_quick},      // a warm cache
      {5000000, false, pace_quick},    // preempted on a busy machine, never waiting
      {320000, true, pace_quick},      // waited, but 10 µs each at most
      {320001, true, pace_slow},       // just over 10 µs each
      {900000, true, pace_slow},       // a cold disk, about 28 µs each
      {3200000, true, pace_slow},      // 100 µs each at most
      {3200001, true, pace_waiting},   // just over 100 µs each
      {16000000, true, pace_waiting},  // a FUSE daemon waiting 500 µs each
  };
  for (const row& r : rows)
    EXPECT_EQ(pace_of_lookups(32, r.elapsed_ns, r.waited), r.pace)
        << r.elapsed_ns << " ns, waited " << r.waited;
}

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
