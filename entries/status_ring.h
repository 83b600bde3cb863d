// Status lookups handed to the kernel many at a time through io_uring, so
// that lookups which each wait on a disk or a server wait together. When
// the ring cannot be used (built without liburing, the kernel lacks or
// refuses io_uring, a request kind is not supported, memory is short) the
// lookups are made one at a time, with the same results.
#pragma once
#include <sys/stat.h>
#include <cstdint>

// One lookup: fstatat(dir_fd, name, flags) into status, or error_number.
// The record and name must stay in place until the lookup is done.
struct status_request {
  int dir_fd;
  const char* name;
  int flags;  // 0 or AT_SYMLINK_NOFOLLOW
  int tag;    // the caller's, to tell its kinds of request apart
  bool done;
  int error_number;  // 0 when status holds the result
  struct stat status;
  alignas(8) unsigned char ring_buffer[256];  // where the kernel writes its answer
};

// Lookups the ring holds at most, in flight and waiting to be submitted.
inline constexpr int status_ring_capacity = 512;

// Whether lookups go through the ring; the first call after the ring was
// closed sets it up. False for the rest of the run once it cannot be used.
bool status_ring_ready();

// Whether the ring has proved unusable for the rest of the run (it could
// not be set up, or failed); lookups are then made directly.
bool status_ring_refused();

// Closes the ring, which holds a descriptor, once nothing is in flight: a
// listing that no longer needs it leaves the descriptor to the directories
// and files the run opens next.
void status_ring_close();

// Queues request (done cleared); false when the ring holds
// status_ring_capacity requests or is no longer usable, and the request is
// left to the caller.
bool status_ring_queue(status_request* request);

// Hands the queued requests to the kernel. Requests it does not take (a
// failed submission, or one interrupted again and again) are looked up at
// once, one at a time, and marked done, and the ring is given up.
void status_ring_submit();

// Submits what is queued, waits for the next lookup to finish and returns
// it (done set); null when nothing is in flight or the ring gave up.
status_request* status_ring_wait();

// Waits until request is done, handing every other request that finishes
// meanwhile to other_done; a request the ring can no longer answer is
// looked up directly.
void status_ring_finish(status_request* request, void (*other_done)(status_request*));

// The lookup made without the ring, as the ring would have made it.
void look_up_directly(status_request* request);
