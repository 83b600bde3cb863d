#include "entries/batch_lookup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "driver/settings.h"
#include "entries/directory.h"
#include "entries/directory_reader.h"
#include "entries/entry_table.h"
#include "entries/lookup_policy.h"
#include "entries/status_ring.h"
#include "support/alloc.h"
#include "support/text_queue.h"

namespace {

// An entry waiting to be added, its lookup possibly in flight.
struct queued_entry {
  status_request request;
  const char* name;  // held in the queue's names, or an operand
  file_kind kind;
  bool looked_up;  // entry_needs_lookup
  bool sent;       // its lookup handed to the ring (or made, the ring failing)
  bool name_held;  // name is a copy held in the queue's names
};

// The examination of a member link's target, which fills in an entry
// already added and reports nothing, so it may finish in any order.
struct target_lookup {
  status_request request;
  int entry_index;  // -1 when the slot is free
};

constexpr int queue_slots = 448;
constexpr int target_slots = status_ring_capacity - queue_slots;
// Requests queued before the ring is entered: fewer calls into the kernel
// than one per request, soon enough to keep it busy.
constexpr int submit_group = 32;

// A request's tag: a member's lookup, or the index of the target slot
// whose examination it is.
constexpr int member_request = -1;

// Entries come from one directory (its path and descriptor) or are the
// operands ("" and the current directory).
struct entry_source {
  const char* parent;
  int dir_fd;
  bool operands;
  directory_reader* reader;
  char* const* names;
  int count;
  int index;
};

// The queue of one listing. Its slots and target slots are allocated when
// the first entry is queued, and kept for the run.
struct lookup_queue {
  queued_entry* slots;  // circular: count entries from first on
  int first;
  int count;
  int waiting;  // lookups held before batching began
  int unsubmitted;
  int trial_sent;  // member lookups sent while the ring is on trial
  bool batching;
  // The rest of the listing is added one at a time, without the queue:
  // the ring cannot be used, or proved no faster.
  bool leaving;
  target_lookup* targets;
  // The members' names, copied as they are read: a directory entry lasts
  // only until the next read, and a name may be as long as the file
  // system allows (FUSE passes 1,024 bytes).
  text_queue names;
  uint64_t block_sum;
  entry_source from;
  lookup_policy* policy;
};

lookup_queue queue;

int64_t monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long voluntary_switches() {
  struct rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// The run's policy, made at its first listing. TARV_BATCH_LOOKUPS=N, a
// test seam, sends every listing through the ring once N lookups wait.
lookup_policy* run_policy() {
  static lookup_policy policy;
  static bool made = false;
  if (!made) {
    const char* forced = getenv("TARV_BATCH_LOOKUPS");
    policy = make_lookup_policy({monotonic_ns, voluntary_switches}, forced ? atoi(forced) : 0);
    made = true;
  }
  return &policy;
}

bool next_entry(entry_source* from, const char** name, file_kind* kind) {
  if (from->operands) {
    if (from->index == from->count) return false;
    *name = from->names[from->index++];
    *kind = kind_unknown;
    return true;
  }
  for (;;) {
    const struct dirent64* member = read_member(from->reader);
    if (!member) return false;
    if (!entry_is_listed(member)) continue;
    *name = member->d_name;
    *kind = kind_of_directory_type(member->d_type);
    return true;
  }
}

void prepare_queue(const entry_source& from, lookup_policy* policy) {
  queue.first = 0;
  queue.count = 0;
  queue.waiting = 0;
  queue.unsubmitted = 0;
  queue.trial_sent = 0;
  queue.batching = false;
  queue.leaving = false;
  queue.block_sum = 0;
  queue.from = from;
  queue.policy = policy;
}

void allocate_slots() {
  queue.slots = static_cast<queued_entry*>(alloc_or_die(sizeof(queued_entry) * queue_slots));
}

void allocate_targets() {
  queue.targets = static_cast<target_lookup*>(alloc_or_die(sizeof(target_lookup) * target_slots));
  for (int i = 0; i < target_slots; i++) queue.targets[i].entry_index = -1;
}

void add_blocks(uint64_t blocks) { queue.block_sum = add_to_block_sum(queue.block_sum, blocks); }

void send(status_request* request) {
  if (!status_ring_queue(request)) {
    look_up_directly(request);
    return;
  }
  if (++queue.unsubmitted == submit_group) {
    status_ring_submit();
    queue.unsubmitted = 0;
  }
}

void take_target(target_lookup* target) {
  const status_request& answer = target->request;
  take_link_target_status(&table.entries[target->entry_index],
                          answer.error_number ? nullptr : &answer.status);
  target->entry_index = -1;
}

// Called for every request that finishes while another is waited for:
// a target's examination is taken at once, a member's when it is added.
void note_finished(status_request* request) {
  if (request->tag != member_request) take_target(&queue.targets[request->tag]);
}

void finish_target(target_lookup* target) {
  if (target->entry_index < 0) return;
  status_ring_finish(&target->request, note_finished);
  take_target(target);
}

target_lookup* free_target_slot() {
  if (!queue.targets) allocate_targets();
  for (int i = 0; i < target_slots; i++) {
    target_lookup* target = &queue.targets[i];
    if (target->entry_index >= 0 && target->request.done) take_target(target);
    if (target->entry_index < 0) return target;
  }
  finish_target(&queue.targets[0]);
  return &queue.targets[0];
}

void examine_target(int entry_index) {
  target_lookup* target = free_target_slot();
  target->entry_index = entry_index;
  target->request.dir_fd = queue.from.dir_fd;
  target->request.name = entry_link_target(table.entries[entry_index]);
  target->request.flags = 0;
  target->request.tag = static_cast<int>(target - queue.targets);
  send(&target->request);
  if (target->request.done) take_target(target);
}

// While the ring is on trial only the lookups it is timed on are sent; the
// others are held in the queue until it is judged.
bool trial_sent_all() { return queue.trial_sent >= policy_trial_lookups(*queue.policy); }

void send_member(queued_entry* entry) {
  if (policy_ring_on_trial(*queue.policy)) {
    if (trial_sent_all()) return;
    queue.trial_sent++;
  }
  entry->sent = true;
  send(&entry->request);
}

void send_held() {
  for (int i = 0; i < queue.count; i++) {
    queued_entry& entry = queue.slots[(queue.first + i) % queue_slots];
    if (entry.looked_up && !entry.sent) send_member(&entry);
  }
}

void add_first();

// Once the lookups the trial may have sent are all sent, entries are added
// until it is judged, or allows more: kept (or allowing more), it is sent
// what was held meanwhile; left, the held lookups are made one at a time
// as their entries are added.
void await_verdict() {
  if (!policy_ring_on_trial(*queue.policy) || !trial_sent_all()) return;
  while (queue.count > 0 && policy_ring_on_trial(*queue.policy) && trial_sent_all()) add_first();
  if (!queue.leaving) send_held();
}

void begin_batching() {
  if (!status_ring_ready()) {
    queue.leaving = true;
    return;
  }
  queue.batching = true;
  policy_ring_starts(queue.policy);
  send_held();
  await_verdict();
}

// Entries leave the queue in the order they came, so each is added, and
// reported, exactly where adding them one at a time would.
void add_first() {
  queued_entry& entry = queue.slots[queue.first];
  queue.first = (queue.first + 1) % queue_slots;
  queue.count--;
  const entry_source& from = queue.from;
  if (!entry.looked_up || !entry.sent) {
    add_blocks(add_entry(entry.name, entry.kind, from.operands, from.parent, from.dir_fd));
  } else {
    status_ring_finish(&entry.request, note_finished);
    int index = table.count;
    added_entry added =
        add_looked_up_entry(entry.name, entry.kind, from.operands, from.parent, from.dir_fd,
                            {&entry.request.status, entry.request.error_number});
    add_blocks(added.blocks);
    if (added.target_left) examine_target(index);
    if (policy_ring_took(queue.policy)) queue.leaving = true;
  }
  if (entry.name_held) text_queue_pop_oldest(&queue.names);
}

// The name's copy among the queue's names; the oldest entries are added
// until there is room for it.
const char* held_name(const char* name) {
  size_t length = strlen(name);
  const char* copy;
  while (!(copy = text_queue_push(&queue.names, name, length))) add_first();
  return copy;
}

void push(const char* name, file_kind kind, bool copy_name) {
  if (!queue.slots) allocate_slots();
  if (queue.count == queue_slots) add_first();
  if (copy_name) name = held_name(name);
  queued_entry& entry = queue.slots[(queue.first + queue.count) % queue_slots];
  queue.count++;
  entry.name = name;
  entry.name_held = copy_name;
  entry.kind = kind;
  entry.looked_up = entry_needs_lookup(kind, queue.from.operands);
  entry.sent = false;
  entry.request.dir_fd = queue.from.dir_fd;
  entry.request.name = name;
  entry.request.flags = entry_lookup_flags();
  entry.request.tag = member_request;
  entry.request.done = false;
  if (!entry.looked_up) return;
  if (queue.batching) {
    send_member(&entry);
    await_verdict();
  } else if (++queue.waiting == policy_batch_threshold(*queue.policy))
    begin_batching();
}

// Adds what is queued. Short listings queued after slow ones are added one
// at a time; when those lookups were quick, the file system is no longer
// taken for slow.
void finish_queue() {
  bool timed = !queue.batching && queue.waiting > 0;
  int64_t start = timed ? policy_now(*queue.policy) : 0;
  while (queue.count > 0) add_first();
  if (queue.targets)
    for (int i = 0; i < target_slots; i++) finish_target(&queue.targets[i]);
  if (queue.batching) status_ring_close();
  if (timed) policy_unbatched_queue(queue.policy, queue.waiting, policy_now(*queue.policy) - start);
}

void add_directly(entry_source* from) {
  const char* name;
  file_kind kind;
  while (next_entry(from, &name, &kind))
    add_blocks(add_entry(name, kind, from->operands, from->parent, from->dir_fd));
}

// Adds entries one at a time, watching their lookups, until the source
// ends (true) or the lookups prove slow (false).
bool add_while_quick(entry_source* from) {
  const char* name;
  file_kind kind;
  while (next_entry(from, &name, &kind)) {
    bool watched = entry_needs_lookup(kind, from->operands);
    if (watched) policy_lookup_starts(queue.policy);
    add_blocks(add_entry(name, kind, from->operands, from->parent, from->dir_fd));
    if (watched && policy_lookup_done(queue.policy)) return false;
  }
  policy_probing_ended(queue.policy);
  return true;
}

// Entries are added one at a time while their lookups are quick. Once they
// prove slow, they are held in a bounded queue: each lookup goes to the
// ring as its entry is read, and the oldest entry is added once the queue
// is full, so reading, lookups in flight and adding overlap; only while
// the ring is on trial are the lookups past its timed ones held back. When
// the ring cannot be used or proves no faster, what is queued is added and
// the rest of the listing is added one at a time.
uint64_t add_from(entry_source* from, lookup_policy* policy, uint64_t device) {
  prepare_queue(*from, policy);
  listing_start start = status_ring_refused() ? start_direct : policy_start_listing(policy, device);
  if (start == start_direct) {
    add_directly(from);
    return queue.block_sum;
  }
  if (start == start_probing) {
    if (add_while_quick(from)) return queue.block_sum;
    begin_batching();
  }
  const char* name;
  file_kind kind;
  while (!queue.leaving && next_entry(from, &name, &kind)) push(name, kind, !from->operands);
  finish_queue();
  if (queue.leaving) add_directly(from);
  return queue.block_sum;
}

}  // namespace

uint64_t add_directory_members(int dir_fd, const char* path, uint64_t device) {
  directory_reader reader;
  start_reading(&reader, dir_fd);
  entry_source from = {path, dir_fd, false, &reader, nullptr, 0, 0};
  uint64_t block_sum = add_from(&from, run_policy(), device);
  if (reader.error != 0) report_file_error(path, reader.error);
  return block_sum;
}

void add_operands(char* const* names, int count) {
  entry_source from = {"", AT_FDCWD, false, nullptr, names, count, 0};
  from.operands = true;
  add_from(&from, run_policy(), 0);
}
