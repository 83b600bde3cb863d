#include "entries/lookup_policy.h"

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

// The policy's inputs, moved by the tests: a clock and the program's
// voluntary waits.
int64_t fake_now = 0;
long fake_waits = 0;
int64_t read_fake_clock() { return fake_now; }
long read_fake_waits() { return fake_waits; }

constexpr uint64_t disk = 2049, server = 51;

lookup_policy fresh_policy(int forced = 0) {
  fake_now = 1000000000;
  fake_waits = 100;
  return make_lookup_policy({read_fake_clock, read_fake_waits}, forced);
}

// Makes count watched lookups of ns each, each waiting when waits is set;
// returns whether the last one sent the listing to the ring.
bool look_up(lookup_policy* policy, int count, int64_t ns, bool waits) {
  bool to_ring = false;
  for (int i = 0; i < count; i++) {
    policy_lookup_starts(policy);
    fake_now += ns;
    if (waits) fake_waits++;
    to_ring = policy_lookup_done(policy);
    if (to_ring) {
      EXPECT_EQ(i, count - 1) << "sent to the ring before the window was full";
    }
  }
  return to_ring;
}

// Takes count ring lookups, ns apart; returns whether the ring was left.
bool take_from_ring(lookup_policy* policy, int count, int64_t ns) {
  bool left = false;
  for (int i = 0; i < count; i++) {
    fake_now += ns;
    left = policy_ring_took(policy);
    if (left) {
      EXPECT_EQ(i, count - 1) << "left the ring before it was judged";
    }
  }
  return left;
}

// A window whose lookups each wait for a server sends the rest of the
// listing to the ring, and the next listings start queued; a window as
// slow but never waiting (a busy machine preempting) does not, nor does
// a quick one.
TEST(LookupPolicy, AWindowThatWaitsSendsListingsToTheRing) {
  lookup_policy policy = fresh_policy();
  EXPECT_EQ(policy_start_listing(&policy, server), start_probing);
  EXPECT_TRUE(look_up(&policy, probe_window, 500000, true));
  EXPECT_EQ(policy_start_listing(&policy, server), start_queued);
  EXPECT_EQ(policy_batch_threshold(policy), batch_threshold);

  lookup_policy preempted = fresh_policy();
  EXPECT_EQ(policy_start_listing(&preempted, disk), start_probing);
  EXPECT_FALSE(look_up(&preempted, probe_window, 500000, false));
  EXPECT_FALSE(look_up(&preempted, probe_window, 2000, true));
  EXPECT_EQ(policy_start_listing(&preempted, disk), start_probing);
}

// Slow lookups of a cold disk (waiting now and then) send the rest of
// that listing to the ring, but the next listing is watched again.
TEST(LookupPolicy, ASlowWindowSendsOnlyItsListing) {
  lookup_policy policy = fresh_policy();
  policy_start_listing(&policy, disk);
  EXPECT_FALSE(look_up(&policy, 20, 2000, false));
  EXPECT_TRUE(look_up(&policy, probe_window - 20, 40000, true));
  EXPECT_EQ(policy_start_listing(&policy, disk), start_probing);
}

// Every re_probe_every-th listing after waiting lookups is watched again,
// so that a file system that stopped waiting is seen.
TEST(LookupPolicy, ListingsQueuedFromTheStartAreProbedNowAndThen) {
  lookup_policy policy = fresh_policy();
  policy_start_listing(&policy, server);
  look_up(&policy, probe_window, 500000, true);
  int probed = 0;
  for (int i = 0; i < 64; i++) probed += policy_start_listing(&policy, server) == start_probing;
  EXPECT_EQ(probed, 2);
}

// The cache turning warm: a short listing queued from its start whose
// lookups were quick, or a last part window of quick lookups, ends the
// queuing from the start.
TEST(LookupPolicy, ACacheTurningWarmEndsTheQueuing) {
  lookup_policy policy = fresh_policy();
  policy_start_listing(&policy, server);
  look_up(&policy, probe_window, 500000, true);
  EXPECT_EQ(policy_start_listing(&policy, server), start_queued);
  policy_unbatched_queue(&policy, 3, 3 * 500000);
  EXPECT_EQ(policy_start_listing(&policy, server), start_queued);
  policy_unbatched_queue(&policy, 3, 3 * 2000);
  EXPECT_EQ(policy_start_listing(&policy, server), start_probing);

  look_up(&policy, probe_window, 500000, true);
  EXPECT_EQ(policy_start_listing(&policy, server), start_queued);
  policy_start_listing(&policy, server);
  // Probed again (as every re_probe_every-th listing is) with a few quick lookups.
  lookup_policy probed = policy;
  probed.listings_since_probe = 31;
  EXPECT_EQ(policy_start_listing(&probed, server), start_probing);
  EXPECT_FALSE(look_up(&probed, 5, 2000, false));
  policy_probing_ended(&probed);
  EXPECT_EQ(policy_start_listing(&probed, server), start_probing);
}

// A ring that delivers no faster than the lookups one at a time it
// replaced (a client answering one lookup at a time) is left for the rest
// of the listing, and the next listings on that device go without it;
// other devices still use it, and a ring clearly faster is kept.
TEST(LookupPolicy, ARingThatDoesNotDeliverIsLeft) {
  lookup_policy policy = fresh_policy();
  policy_start_listing(&policy, server);
  ASSERT_TRUE(look_up(&policy, probe_window, 500000, true));
  policy_ring_starts(&policy);
  EXPECT_TRUE(take_from_ring(&policy, ring_window, 480000));
  EXPECT_FALSE(take_from_ring(&policy, 100, 480000)) << "judged twice in a listing";
  EXPECT_EQ(policy_start_listing(&policy, server), start_direct);
  EXPECT_EQ(policy_start_listing(&policy, disk), start_queued);
  EXPECT_EQ(policy_start_listing(&policy, 0), start_queued) << "operands have no device";

  lookup_policy parallel = fresh_policy();
  policy_start_listing(&parallel, server);
  ASSERT_TRUE(look_up(&parallel, probe_window, 500000, true));
  policy_ring_starts(&parallel);
  EXPECT_FALSE(take_from_ring(&parallel, ring_window, 20000));
  EXPECT_EQ(policy_start_listing(&parallel, server), start_queued);
}

// Where three quarters of the time one at a time lies: just under it the
// ring is kept, just over it left.
TEST(LookupPolicy, TheRingMustBeClearlyFaster) {
  const int64_t three_quarters = 500000 * 3 / 4;
  for (int64_t each : {three_quarters, three_quarters + 1}) {
    lookup_policy policy = fresh_policy();
    policy_start_listing(&policy, server);
    ASSERT_TRUE(look_up(&policy, probe_window, 500000, true));
    policy_ring_starts(&policy);
    EXPECT_EQ(take_from_ring(&policy, ring_window, each), each > three_quarters) << each;
  }
}

// Where lookups were slow but did not each wait (sshfs answering from its
// cache), the ring is judged a first time after early_ring_window lookups
// and left at once when it was slower outright; as fast or faster, its
// trial goes on to ring_window lookups and the usual three quarters. Where
// each lookup waited, the first lookups do not judge it.
TEST(LookupPolicy, ARingSlowerOutrightIsLeftEarly) {
  struct row {
    int64_t direct_ns;  // each lookup of the slow window
    int64_t ring_ns;    // between ring lookups
    bool left_early;
    bool left_at_end;
  };
  const row rows[] = {
      {40000, 80000, true, false},  // the ring's cost as much as a lookup's
      {40000, 40001, true, false},  // just slower outright
      {40000, 40000, false, true},  // as fast: judged at the end, and left
      {40000, 25000, false, false},  // clearly faster at the end
      {500000, 1000000, false, true},  // each waited: judged only at the end
      {500000, 20000, false, false},
  };
  for (const row& r : rows) {
    lookup_policy policy = fresh_policy();
    policy_start_listing(&policy, server);
    ASSERT_TRUE(look_up(&policy, probe_window, r.direct_ns, true));
    policy_ring_starts(&policy);
    bool waited = r.direct_ns > 100000;
    EXPECT_EQ(policy_trial_lookups(policy), waited ? ring_window : early_ring_window) << r.direct_ns;
    EXPECT_EQ(take_from_ring(&policy, early_ring_window, r.ring_ns), r.left_early)
        << r.direct_ns << " / " << r.ring_ns;
    if (r.left_early) {
      EXPECT_FALSE(policy_ring_on_trial(policy)) << "judged";
      EXPECT_FALSE(take_from_ring(&policy, ring_window, r.ring_ns)) << "judged twice in a listing";
      EXPECT_EQ(policy_start_listing(&policy, server), start_direct);
      continue;
    }
    EXPECT_TRUE(policy_ring_on_trial(policy)) << r.direct_ns << " / " << r.ring_ns;
    EXPECT_EQ(policy_trial_lookups(policy), ring_window);
    EXPECT_EQ(take_from_ring(&policy, ring_window - early_ring_window, r.ring_ns), r.left_at_end)
        << r.direct_ns << " / " << r.ring_ns;
    EXPECT_FALSE(policy_ring_on_trial(policy)) << "judged";
    EXPECT_EQ(policy_start_listing(&policy, server) == start_direct, r.left_at_end);
  }
}

// The ring is on trial from its start until its first ring_window lookups
// judge it, in every listing on a device where it has not proved faster;
// where it has, the rings of later listings are still judged, but never on
// trial. Operands have no device to remember.
TEST(LookupPolicy, TheRingIsOnTrialUntilItProvesFaster) {
  for (uint64_t device : {server, uint64_t{0}}) {
    lookup_policy policy = fresh_policy();
    EXPECT_EQ(policy_start_listing(&policy, device), start_probing);
    EXPECT_FALSE(policy_ring_on_trial(policy)) << "on trial before the ring";
    ASSERT_TRUE(look_up(&policy, probe_window, 500000, true));
    policy_ring_starts(&policy);
    for (int i = 0; i < ring_window; i++) {
      EXPECT_TRUE(policy_ring_on_trial(policy)) << device << ", lookup " << i;
      fake_now += 20000;
      EXPECT_FALSE(policy_ring_took(&policy));
    }
    EXPECT_FALSE(policy_ring_on_trial(policy)) << device << ": judged";

    EXPECT_EQ(policy_start_listing(&policy, device), start_queued);
    policy_ring_starts(&policy);
    EXPECT_EQ(policy_ring_on_trial(policy), device == 0) << device;
    EXPECT_TRUE(take_from_ring(&policy, ring_window, 480000)) << device << ": judged again";
    policy_start_listing(&policy, disk);
    policy_ring_starts(&policy);
    EXPECT_TRUE(policy_ring_on_trial(policy)) << "another device, not yet judged";
  }
}

// The test seam: every listing queued from its start, with its own
// threshold, its ring on trial (so that holding lookups back is tested
// too) and never left.
TEST(LookupPolicy, AForcedRingIsNeverLeft) {
  lookup_policy policy = fresh_policy(1);
  EXPECT_EQ(policy_start_listing(&policy, disk), start_queued);
  EXPECT_EQ(policy_batch_threshold(policy), 1);
  policy.direct_ns_per_lookup = 1;
  policy_ring_starts(&policy);
  EXPECT_TRUE(policy_ring_on_trial(policy));
  EXPECT_FALSE(take_from_ring(&policy, ring_window, 500000));
  EXPECT_FALSE(policy_ring_on_trial(policy)) << "the trial keeps the ring";
  EXPECT_FALSE(take_from_ring(&policy, 100, 500000));
  EXPECT_EQ(policy_start_listing(&policy, disk), start_queued);
  policy_ring_starts(&policy);
  EXPECT_TRUE(policy_ring_on_trial(policy)) << "a forced ring proves nothing about its device";
}

}  // namespace
