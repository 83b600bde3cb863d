#include "entries/batch_lookup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "driver/settings.h"
#include "entries/directory.h"
#include "entries/directory_reader.h"
#include "entries/entry_table.h"
#include "entries/status_ring.h"
#include "support/alloc.h"

extern "C" {
// A test seam: the fault library may define it to take every file system
// for slow and move the threshold, so that the end-to-end tests can send
// small directories through the ring.
__attribute__((weak)) int tarv_fault_batch_threshold();
}

namespace {

// An entry waiting to be added, its lookup possibly in flight.
struct queued_entry {
  status_request request;
  const char* name;  // own_name, or an operand
  char own_name[256];
  file_kind kind;
  bool looked_up;  // entry_needs_lookup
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

// Lookups made one at a time are watched in windows: a window slower than
// this per lookup, in which the program also waited (a voluntary context
// switch: a disk read, a server's answer), means a file system where
// lookups wait, and the rest of the listing goes through the ring. Warm
// caches answer in one to three microseconds and never wait; a busy
// machine may slow a window down, but only by preempting, which is not
// voluntary.
constexpr int probe_window = 32;
constexpr int64_t slow_lookup_ns = 10000;
// Lookups that each wait this long (for a server or a FUSE daemon) make
// even a short listing quicker through the ring. On a cold local disk one
// read brings in the inodes of many members, so most lookups of a small
// directory find them in memory, and there the ring costs more than it
// hides (bench/waiting.py, the cold -lR row).
constexpr int64_t waiting_lookup_ns = 100000;

struct lookup_queue {
  queued_entry* slots;  // circular: count entries from first on
  int first;
  int count;
  int waiting;  // lookups held before batching began
  int unsubmitted;
  bool batching;
  target_lookup* targets;
  uint64_t block_sum;
  entry_source from;
};

lookup_queue queue;
bool ring_refused = false;
// The last lookups timed were slow, and with each_lookup_waits each of
// them waited: then the next directory is queued from its start, except
// every re_probe_every-th one, which is watched again.
bool recently_slow = false;
bool each_lookup_waits = false;
int listings_since_probe = 0;
constexpr int re_probe_every = 32;

int64_t now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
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

int moved_threshold() { return tarv_fault_batch_threshold ? tarv_fault_batch_threshold() : 0; }

int threshold() {
  int moved = moved_threshold();
  return moved > 0 ? moved : batch_threshold;
}

void prepare_queue(const entry_source& from) {
  if (!queue.slots) {
    queue.slots = static_cast<queued_entry*>(alloc_or_die(sizeof(queued_entry) * queue_slots));
    queue.targets = static_cast<target_lookup*>(alloc_or_die(sizeof(target_lookup) * target_slots));
    for (int i = 0; i < target_slots; i++) queue.targets[i].entry_index = -1;
  }
  queue.first = 0;
  queue.count = 0;
  queue.waiting = 0;
  queue.unsubmitted = 0;
  queue.batching = false;
  queue.block_sum = 0;
  queue.from = from;
}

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

// Called for every request that finishes while another is waited for.
void note_finished(status_request* request) {
  auto address = reinterpret_cast<uintptr_t>(request);
  auto targets = reinterpret_cast<uintptr_t>(queue.targets);
  if (address < targets || address >= targets + sizeof(target_lookup) * target_slots) return;
  take_target(reinterpret_cast<target_lookup*>(request));
}

void finish_target(target_lookup* target) {
  if (target->entry_index < 0) return;
  status_ring_finish(&target->request, note_finished);
  take_target(target);
}

target_lookup* free_target_slot() {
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
  send(&target->request);
  if (target->request.done) take_target(target);
}

void begin_batching() {
  if (ring_refused || !status_ring_ready()) {
    ring_refused = true;
    return;
  }
  queue.batching = true;
  for (int i = 0; i < queue.count; i++) {
    queued_entry& entry = queue.slots[(queue.first + i) % queue_slots];
    if (entry.looked_up) send(&entry.request);
  }
}

// Entries leave the queue in the order they came, so each is added, and
// reported, exactly where adding them one at a time would.
void add_first() {
  queued_entry& entry = queue.slots[queue.first];
  queue.first = (queue.first + 1) % queue_slots;
  queue.count--;
  const entry_source& from = queue.from;
  if (!entry.looked_up || !queue.batching) {
    queue.block_sum += add_entry(entry.name, entry.kind, from.operands, from.parent, from.dir_fd);
    return;
  }
  status_ring_finish(&entry.request, note_finished);
  int index = table.count;
  bool target_wanted = false;
  queue.block_sum += add_looked_up_entry(entry.name, entry.kind, from.operands, from.parent,
                                         from.dir_fd, &entry.request.status,
                                         entry.request.error_number,
                                         from.operands ? nullptr : &target_wanted);
  if (target_wanted) examine_target(index);
}

void push(const char* name, file_kind kind, bool copy_name) {
  if (queue.count == queue_slots) add_first();
  queued_entry& entry = queue.slots[(queue.first + queue.count) % queue_slots];
  queue.count++;
  if (copy_name) {
    strcpy(entry.own_name, name);
    name = entry.own_name;
  }
  entry.name = name;
  entry.kind = kind;
  entry.looked_up = entry_needs_lookup(kind, queue.from.operands);
  entry.request.dir_fd = queue.from.dir_fd;
  entry.request.name = name;
  entry.request.flags = entry_lookup_flags();
  entry.request.done = false;
  if (!entry.looked_up) return;
  if (queue.batching)
    send(&entry.request);
  else if (!ring_refused && ++queue.waiting == threshold())
    begin_batching();
}

// Short listings queued after slow ones are added one at a time; when
// those lookups were quick, the file system is no longer taken for slow.
void finish_queue() {
  bool timed = !queue.batching && queue.waiting > 0;
  int64_t start = timed ? now_ns() : 0;
  while (queue.count > 0) add_first();
  for (int i = 0; i < target_slots; i++) finish_target(&queue.targets[i]);
  if (timed && now_ns() - start < queue.waiting * slow_lookup_ns) recently_slow = false;
}

long voluntary_switches() {
  struct rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// Adds entries one at a time, watching their lookups, until the source
// ends (true) or the lookups prove slow (false). Quick lookups, even a
// few, show the file system is no longer slow.
bool add_while_quick(entry_source* from) {
  int in_window = 0;
  int64_t start = 0;
  long switches = 0;
  const char* name;
  file_kind kind;
  while (next_entry(from, &name, &kind)) {
    bool watched = !ring_refused && entry_needs_lookup(kind, from->operands);
    if (watched && in_window == 0) {
      start = now_ns();
      switches = voluntary_switches();
    }
    queue.block_sum += add_entry(name, kind, from->operands, from->parent, from->dir_fd);
    if (!watched || ++in_window < probe_window) continue;
    in_window = 0;
    int64_t elapsed = now_ns() - start;
    bool waited = elapsed > probe_window * slow_lookup_ns && voluntary_switches() > switches;
    lookup_pace pace = pace_of_lookups(probe_window, elapsed, waited);
    if (pace != pace_quick) {
      recently_slow = true;
      each_lookup_waits = pace == pace_waiting;
      return false;
    }
    recently_slow = false;
  }
  if (in_window > 0 && now_ns() - start < in_window * slow_lookup_ns) recently_slow = false;
  return true;
}

// Entries are added one at a time while their lookups are quick. Once they
// prove slow, they are held in a bounded queue: each lookup goes to the
// ring as its entry is read, and the oldest entry is added once the queue
// is full, so reading, lookups in flight and adding overlap.
uint64_t add_from(entry_source* from) {
  prepare_queue(*from);
  bool queued = (recently_slow && each_lookup_waits &&
                 ++listings_since_probe % re_probe_every != 0) ||
                moved_threshold() > 0;
  bool probing = !queued || ring_refused;
  if (probing && add_while_quick(from)) return queue.block_sum;
  if (probing) begin_batching();
  const char* name;
  file_kind kind;
  while (next_entry(from, &name, &kind)) push(name, kind, !from->operands);
  finish_queue();
  return queue.block_sum;
}

}  // namespace

lookup_pace pace_of_lookups(int count, int64_t elapsed_ns, bool waited) {
  if (!waited || elapsed_ns <= count * slow_lookup_ns) return pace_quick;
  return elapsed_ns > count * waiting_lookup_ns ? pace_waiting : pace_slow;
}

uint64_t add_directory_members(int dir_fd, const char* path) {
  directory_reader reader;
  start_reading(&reader, dir_fd);
  entry_source from = {path, dir_fd, false, &reader, nullptr, 0, 0};
  uint64_t block_sum = add_from(&from);
  if (reader.error != 0) report_file_error(path, reader.error);
  return block_sum;
}

void add_operands(char* const* names, int count) {
  entry_source from = {"", AT_FDCWD, false, nullptr, names, count, 0};
  from.operands = true;
  add_from(&from);
}
