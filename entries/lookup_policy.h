// When a listing's status lookups go through the ring (entries/status_ring)
// rather than one at a time: one value holding what the lookups made so
// far showed, fed by entries/batch_lookup, deciding from a clock and a
// count of the program's waits that it is given, so that tests can drive
// it.
#pragma once
#include <cstdint>

// How lookups made one at a time went: quick (a warm cache, or a busy
// machine that only preempted the program), slow (a cold local disk,
// where one read brings in many members' inodes) or each waiting (for a
// server or a FUSE daemon). Slow lookups send the rest of a listing
// through the ring; waiting ones also the next listings from their start.
enum lookup_pace : int { pace_quick = 0, pace_slow = 1, pace_waiting = 2 };

// The pace of count lookups that took elapsed_ns, during which the program
// had to wait (a voluntary context switch) when waited is set.
lookup_pace pace_of_lookups(int count, int64_t elapsed_ns, bool waited);

// Lookups a listing must have waiting, after slow ones, before they go
// through the ring: on a file system that waits 0.5 ms per lookup two
// lookups take as long through the ring as one at a time, four take 0.6
// times as long (bench/waiting.py, the crossover rows).
inline constexpr int batch_threshold = 4;

// Lookups made one at a time are watched in windows of this many.
inline constexpr int probe_window = 32;

// Ring lookups a listing times before it judges the ring.
inline constexpr int ring_window = 32;

// Ring lookups after which a listing whose lookups were slow but did not
// each wait (a client answering from its cache, one lookup at a time)
// judges the ring a first time: there every lookup through the ring costs
// about as much again as the lookup itself, so most of a lost trial's cost
// is the lookups it sent.
inline constexpr int early_ring_window = 8;

// What the policy reads: a monotonic clock, and the voluntary context
// switches of the program so far (each a wait for a disk or a server).
struct lookup_inputs {
  int64_t (*now_ns)();
  long (*waits)();
};

// How a listing starts: its lookups watched one at a time, queued for the
// ring from the first, or made one at a time unwatched (the ring proved no
// faster on the listing's device).
enum listing_start : int { start_probing = 0, start_queued = 1, start_direct = 2 };

// Devices the ring was judged on, each found faster or no faster.
struct device_set {
  uint64_t devices[16];
  int count;
};

struct lookup_policy {
  lookup_inputs inputs;
  // Above 0 (a test seam): every listing is queued from its start, goes
  // through the ring once this many lookups wait, and never leaves it (its
  // trial always keeps it).
  int forced_threshold;

  // The last lookups timed were slow, and with each_lookup_waits each of
  // them waited: then the next listings are queued from their start,
  // except every re_probe_every-th one, which is watched again.
  bool recently_slow;
  bool each_lookup_waits;
  int listings_since_probe;
  // What a lookup took one at a time in the last slow window: what the
  // ring is measured against.
  int64_t direct_ns_per_lookup;
  // The waits counted at the end of the last full window (-1: none yet).
  long last_waits;

  // Devices where the ring proved no faster than lookups one at a time
  // (the client of sshfs or rclone answers one lookup at a time), and
  // those where it proved clearly faster.
  device_set slower_devices;
  device_set faster_devices;

  // The current listing.
  uint64_t device;  // 0 when unknown (the operands)
  int in_window;
  int64_t window_start;
  int64_t ring_start;
  int ring_taken;  // ring lookups taken since ring_start; -1 once judged
};

// A policy with nothing seen yet.
lookup_policy make_lookup_policy(lookup_inputs inputs, int forced_threshold);

// Starts a listing of a directory on device (0: operands, device unknown).
listing_start policy_start_listing(lookup_policy* policy, uint64_t device);

// Lookups waiting that send a queued listing to the ring.
int policy_batch_threshold(const lookup_policy& policy);

// Around each watched lookup made one at a time. policy_lookup_done
// returns true when the window it fills proved lookups slow: the rest of
// the listing goes through the ring.
void policy_lookup_starts(lookup_policy* policy);
bool policy_lookup_done(lookup_policy* policy);

// A listing that ended while watched: a part window of quick lookups shows
// that the file system is no longer slow.
void policy_probing_ended(lookup_policy* policy);

// A listing queued from its start had too few lookups for the ring and
// added them one at a time, count of them in elapsed_ns: quick ones show
// the cache has turned warm.
void policy_unbatched_queue(lookup_policy* policy, int count, int64_t elapsed_ns);

// The listing's lookups went to the ring. policy_ring_took is told of each
// ring lookup taken; it returns true once the ring proves no clearly
// faster than the lookups one at a time it replaced: the rest of the
// listing, and the next listings on its device, go without it. Where the
// lookups were slow but did not each wait, the ring is also judged after
// its first early_ring_window lookups, and left then if it was slower
// outright.
void policy_ring_starts(lookup_policy* policy);
bool policy_ring_took(lookup_policy* policy);

// Whether the listing's ring is on trial: its first ring_window lookups
// are timed on a device where the ring has not yet proved faster. Until it
// is judged, only policy_trial_lookups of them should be in flight: were
// more sent, a ring that proves slower would still have to deliver them.
bool policy_ring_on_trial(const lookup_policy& policy);

// How many ring lookups a listing on trial may have sent so far:
// early_ring_window until its first judgment, where it has one, then
// ring_window.
int policy_trial_lookups(const lookup_policy& policy);

// The clock of the policy.
int64_t policy_now(const lookup_policy& policy);
