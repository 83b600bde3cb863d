#include "entries/status_ring.h"

#include <fcntl.h>
#include <cerrno>

#ifdef TARV_HAVE_URING
#include <liburing.h>
#include <sys/sysmacros.h>
#include <cstring>
#endif

void look_up_directly(status_request* request) {
  request->error_number =
      fstatat(request->dir_fd, request->name, &request->status, request->flags) == 0 ? 0 : errno;
  request->done = true;
}

#ifdef TARV_HAVE_URING

namespace {

enum ring_state : int { ring_closed = 0, ring_usable = 1, ring_draining = 2, ring_unusable = 3 };

ring_state state = ring_closed;
// Whether the kernel was found to support the status lookup; asked once.
bool lookups_supported = false;
io_uring ring;
int held = 0;  // queued or in flight

static_assert(sizeof(struct statx) <= sizeof(status_request::ring_buffer));

// Single issuer and deferred task work spare the kernel work it would do
// for threads this program does not have; kernels before 6.1 refuse the
// flags, and then the ring is set up without them, as are the rings of
// later listings.
unsigned setup_flags =
    IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;

bool set_up_ring() {
  io_uring_params params;
  memset(&params, 0, sizeof params);
  params.flags = setup_flags;
  if (io_uring_queue_init_params(status_ring_capacity, &ring, &params) != 0) {
    if (setup_flags == 0) return false;
    setup_flags = 0;
    memset(&params, 0, sizeof params);
    if (io_uring_queue_init_params(status_ring_capacity, &ring, &params) != 0) return false;
  }
  // A ring on a standard descriptor left closed would receive the
  // listing's output: the lookups are then made one at a time.
  if (ring.ring_fd > 2 && !lookups_supported) {
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    lookups_supported = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe) io_uring_free_probe(probe);
  }
  if (ring.ring_fd <= 2 || !lookups_supported) {
    io_uring_queue_exit(&ring);
    return false;
  }
  return true;
}

void take_statx(status_request* request) {
  struct statx from;
  memcpy(&from, request->ring_buffer, sizeof from);
  struct stat& to = request->status;
  memset(&to, 0, sizeof to);
  to.st_dev = makedev(from.stx_dev_major, from.stx_dev_minor);
  to.st_ino = from.stx_ino;
  to.st_mode = from.stx_mode;
  to.st_nlink = from.stx_nlink;
  to.st_uid = from.stx_uid;
  to.st_gid = from.stx_gid;
  to.st_rdev = makedev(from.stx_rdev_major, from.stx_rdev_minor);
  to.st_size = static_cast<off_t>(from.stx_size);
  to.st_blksize = from.stx_blksize;
  to.st_blocks = static_cast<blkcnt_t>(from.stx_blocks);
  to.st_atim = {from.stx_atime.tv_sec, from.stx_atime.tv_nsec};
  to.st_mtim = {from.stx_mtime.tv_sec, from.stx_mtime.tv_nsec};
  to.st_ctim = {from.stx_ctime.tv_sec, from.stx_ctime.tv_nsec};
}

// Requests queued and not yet taken by the kernel, in their order, which
// is the order the kernel takes them in.
status_request* unsubmitted[status_ring_capacity];
int unsubmitted_count = 0;

// A call that keeps being interrupted (a signal storm, a sandbox that
// answers EINTR for ever) gives the ring up after this many in a row.
constexpr int interruptions_tolerated = 3;

void note_taken(int taken) {
  unsubmitted_count -= taken;
  memmove(unsubmitted, unsubmitted + taken, sizeof unsubmitted[0] * unsubmitted_count);
}

// A ring that failed once is not trusted again. Requests the kernel has
// not taken are looked up directly, and it never sees them: nothing is
// submitted again. What is in flight is still waited for, then the ring
// is closed for the rest of the run (a request abandoned in flight may
// still be answered into its record, which no later ring may then read).
void stop_using_ring() {
  for (int i = 0; i < unsubmitted_count; i++) {
    look_up_directly(unsubmitted[i]);
    held--;
  }
  unsubmitted_count = 0;
  state = held > 0 ? ring_draining : ring_unusable;
  if (held == 0) io_uring_queue_exit(&ring);
}

}  // namespace

bool status_ring_ready() {
  if (state == ring_closed) state = set_up_ring() ? ring_usable : ring_unusable;
  return state == ring_usable;
}

bool status_ring_refused() { return state == ring_unusable || state == ring_draining; }

void status_ring_close() {
  if (state != ring_usable || held > 0) return;
  io_uring_queue_exit(&ring);
  state = ring_closed;
}

bool status_ring_queue(status_request* request) {
  request->done = false;
  if (state != ring_usable || held == status_ring_capacity) return false;
  io_uring_sqe* sqe = io_uring_get_sqe(&ring);
  if (!sqe) {
    status_ring_submit();
    sqe = state == ring_usable ? io_uring_get_sqe(&ring) : nullptr;
    if (!sqe) return false;
  }
  // The kernel's answer is written behind the program's back, where tools
  // such as valgrind cannot see it: cleared first, it is never taken for
  // unwritten memory.
  memset(request->ring_buffer, 0, sizeof request->ring_buffer);
  io_uring_prep_statx(sqe, request->dir_fd, request->name, request->flags, STATX_BASIC_STATS,
                      reinterpret_cast<struct statx*>(request->ring_buffer));
  io_uring_sqe_set_data(sqe, request);
  unsubmitted[unsubmitted_count++] = request;
  held++;
  return true;
}

// A submission may take fewer requests than were queued; the rest are
// offered again.
void status_ring_submit() {
  int interrupted = 0;
  while (state == ring_usable && unsubmitted_count > 0) {
    int taken = io_uring_submit(&ring);
    if (taken == -EINTR && ++interrupted < interruptions_tolerated) continue;
    if (taken <= 0) {
      stop_using_ring();
      return;
    }
    interrupted = 0;
    note_taken(taken < unsubmitted_count ? taken : unsubmitted_count);
  }
}

// A request kind the kernel does not know completes with EINVAL: that
// request is made directly, and the ring given up. A wait that fails for
// any other reason gives the ring up at once (so does one interrupted
// again and again); what it held is then made directly by
// status_ring_finish.
status_request* status_ring_wait() {
  status_ring_submit();
  if (held == 0 || state == ring_unusable) return nullptr;
  io_uring_cqe* cqe = nullptr;
  int result;
  int interrupted = 0;
  while ((result = io_uring_wait_cqes(&ring, &cqe, 1, nullptr, nullptr)) == -EINTR &&
         ++interrupted < interruptions_tolerated) {
  }
  if (result != 0) {
    held = 0;
    stop_using_ring();
    return nullptr;
  }
  auto* request = reinterpret_cast<status_request*>(io_uring_cqe_get_data(cqe));
  int answer = cqe->res;
  io_uring_cqe_seen(&ring, cqe);
  held--;
  if (answer == -EINVAL) {
    look_up_directly(request);
    stop_using_ring();
  } else {
    request->error_number = answer < 0 ? -answer : 0;
    if (answer >= 0) take_statx(request);
    request->done = true;
    if (state == ring_draining && held == 0) stop_using_ring();
  }
  return request;
}

#else  // built without liburing: every lookup is made directly

bool status_ring_ready() { return false; }
bool status_ring_refused() { return true; }
void status_ring_close() {}
bool status_ring_queue(status_request* request) {
  request->done = false;
  return false;
}
void status_ring_submit() {}
status_request* status_ring_wait() { return nullptr; }

#endif

void status_ring_finish(status_request* request, void (*other_done)(status_request*)) {
  while (!request->done) {
    status_request* finished = status_ring_wait();
    if (!finished)
      look_up_directly(request);
    else if (finished != request)
      other_done(finished);
  }
}
