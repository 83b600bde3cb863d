#include "entries/lookup_policy.h"

namespace {

// A window slower than this per lookup, in which the program also waited
// (a voluntary context switch: a disk read, a server's answer), means a
// file system where lookups wait. Warm caches answer in one to three
// microseconds and never wait; a busy machine may slow a window down, but
// only by preempting, which is not voluntary.
constexpr int64_t slow_lookup_ns = 10000;
// Lookups that each wait this long (for a server or a FUSE daemon) make
// even a short listing quicker through the ring. On a cold local disk one
// read brings in the inodes of many members, so most lookups of a small
// directory find them in memory, and there the ring costs more than it
// hides (bench/waiting.py, the cold -lR row).
constexpr int64_t waiting_lookup_ns = 100000;
constexpr int re_probe_every = 32;

bool holds(const device_set& set, uint64_t device) {
  for (int i = 0; i < set.count; i++)
    if (set.devices[i] == device) return true;
  return false;
}

// Operands (device 0) come from any device, and are never remembered.
void remember(device_set* set, uint64_t device) {
  constexpr int room = sizeof set->devices / sizeof set->devices[0];
  if (device == 0 || holds(*set, device) || set->count == room) return;
  set->devices[set->count++] = device;
}

// Whether a listing's ring gets a first judgment after early_ring_window
// lookups: where each lookup waited (a server, a FUSE daemon, a cold disk)
// a lookup through the ring costs little more than one made directly, and
// the first rings of a run, which start the kernel's workers one by one,
// may be slower at first yet clearly faster over ring_window lookups.
bool judged_early(const lookup_policy& policy) { return !policy.each_lookup_waits; }

}  // namespace

lookup_pace pace_of_lookups(int count, int64_t elapsed_ns, bool waited) {
  if (!waited || elapsed_ns <= count * slow_lookup_ns) return pace_quick;
  return elapsed_ns > count * waiting_lookup_ns ? pace_waiting : pace_slow;
}

lookup_policy make_lookup_policy(lookup_inputs inputs, int forced_threshold) {
  lookup_policy policy = {};
  policy.inputs = inputs;
  policy.forced_threshold = forced_threshold > 0 ? forced_threshold : 0;
  policy.last_waits = -1;
  policy.ring_taken = -1;
  return policy;
}

int64_t policy_now(const lookup_policy& policy) { return policy.inputs.now_ns(); }

listing_start policy_start_listing(lookup_policy* policy, uint64_t device) {
  policy->device = device;
  policy->in_window = 0;
  policy->ring_taken = -1;
  if (policy->forced_threshold > 0) return start_queued;
  if (device != 0 && holds(policy->slower_devices, device)) return start_direct;
  if (policy->recently_slow && policy->each_lookup_waits &&
      ++policy->listings_since_probe % re_probe_every != 0)
    return start_queued;
  return start_probing;
}

int policy_batch_threshold(const lookup_policy& policy) {
  return policy.forced_threshold > 0 ? policy.forced_threshold : batch_threshold;
}

// The waits are counted once a window is full, against the count at the
// end of the one before (the first window of the run takes its own start).
void policy_lookup_starts(lookup_policy* policy) {
  if (policy->in_window > 0) return;
  policy->window_start = policy->inputs.now_ns();
  if (policy->last_waits < 0) policy->last_waits = policy->inputs.waits();
}

bool policy_lookup_done(lookup_policy* policy) {
  if (++policy->in_window < probe_window) return false;
  policy->in_window = 0;
  int64_t elapsed = policy->inputs.now_ns() - policy->window_start;
  long waits = policy->inputs.waits();
  bool waited = waits > policy->last_waits;
  policy->last_waits = waits;
  lookup_pace pace = pace_of_lookups(probe_window, elapsed, waited);
  policy->recently_slow = pace != pace_quick;
  if (pace == pace_quick) return false;
  policy->each_lookup_waits = pace == pace_waiting;
  policy->direct_ns_per_lookup = elapsed / probe_window;
  return true;
}

void policy_probing_ended(lookup_policy* policy) {
  if (policy->in_window == 0) return;
  int64_t elapsed = policy->inputs.now_ns() - policy->window_start;
  if (elapsed < policy->in_window * slow_lookup_ns) policy->recently_slow = false;
  policy->in_window = 0;
}

void policy_unbatched_queue(lookup_policy* policy, int count, int64_t elapsed_ns) {
  if (elapsed_ns < count * slow_lookup_ns) policy->recently_slow = false;
}

void policy_ring_starts(lookup_policy* policy) {
  policy->ring_start = policy->inputs.now_ns();
  policy->ring_taken = 0;
}

// The ring is judged once a listing, on its first ring_window lookups: it
// must take at most three quarters of the time the lookups one at a time
// took. Where a client answers one lookup at a time the ring cannot
// overlap them and takes as long, plus its own cost; where that client
// answers from its cache, the ring's cost is as much as the lookups', and
// the first early_ring_window lookups already show it slower outright.
// Where the ring proved faster, the rings of later listings are judged
// too, but no longer on trial (policy_ring_on_trial).
bool policy_ring_took(lookup_policy* policy) {
  if (policy->ring_taken < 0) return false;
  int taken = ++policy->ring_taken;
  bool early = taken == early_ring_window && judged_early(*policy);
  if (!early && taken < ring_window) return false;
  if (!early) policy->ring_taken = -1;
  if (policy->forced_threshold > 0 || policy->direct_ns_per_lookup == 0) return false;
  int64_t elapsed = policy->inputs.now_ns() - policy->ring_start;
  int64_t direct = policy->direct_ns_per_lookup * taken;
  bool slower = early ? elapsed > direct : elapsed * 4 > direct * 3;
  if (early && !slower) return false;
  policy->ring_taken = -1;
  remember(slower ? &policy->slower_devices : &policy->faster_devices, policy->device);
  return slower;
}

int policy_trial_lookups(const lookup_policy& policy) {
  return policy.ring_taken >= 0 && policy.ring_taken < early_ring_window && judged_early(policy)
             ? early_ring_window
             : ring_window;
}

bool policy_ring_on_trial(const lookup_policy& policy) {
  return policy.ring_taken >= 0 &&
         !(policy.device != 0 && holds(policy.faster_devices, policy.device));
}
