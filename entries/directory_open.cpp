#include "entries/directory_open.h"

#include <error.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "entries/entry_table.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/quote.h"

namespace {

// A directory being listed or one of its ancestors: its identity and,
// while it is kept, a descriptor that its subdirectories open relative to.
struct chain_level {
  dev_t device;
  ino_t inode;
  int fd;              // -1 when not kept
  size_t path_length;  // its path is the first path_length bytes of its descendants' paths
};

// Indexed by depth: while a directory of depth d is opened, levels 0 to
// d-1 are its ancestors, because the traversal finishes a directory's
// subtree before it takes any directory of the same or a smaller depth.
// A plain record, zero before start-up (nothing runs to make it), whose
// levels grow as deeper directories are entered.
struct level_chain {
  chain_level* levels;
  size_t count;
  size_t capacity;
};
level_chain chain;

void append_level(const chain_level& level) {
  if (chain.count == chain.capacity) {
    chain.capacity = chain.capacity ? chain.capacity * 2 : kept_descriptor_limit;
    chain.levels = static_cast<chain_level*>(
        realloc_or_die(chain.levels, chain.capacity * sizeof(chain_level)));
  }
  chain.levels[chain.count++] = level;
}

int open_flags(int depth) {
  bool follow = depth == 0 || settings.dereference;
  return O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
}

bool is_level(int fd, const chain_level& level) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == level.device && status.st_ino == level.inode;
}

void close_level(chain_level* level) {
  if (level->fd >= 0) close(level->fd);
  level->fd = -1;
}

// Keeping a descriptor open needs no report when it closes: nothing was
// read through it since the directory's members were.
void truncate_chain(size_t depth) {
  while (chain.count > depth) close_level(&chain.levels[--chain.count]);
}

// The name of the level at depth in path, a path below it: what lies
// between the end of its parent's path and the end of its own.
std::string level_name(const char* path, size_t depth) {
  size_t start = chain.levels[depth - 1].path_length;
  while (path[start] == '/') start++;
  return std::string(path + start, chain.levels[depth].path_length - start);
}

bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

// openat, tried once more when descriptors run out after the kept ones
// other than that of the level at depth source (the one the opening
// starts from, if any) are given up.
int open_relative(int dir_fd, const char* name, int flags, size_t source) {
  int fd = openat(dir_fd, name, flags);
  if (fd >= 0 || !out_of_descriptors()) return fd;
  for (size_t depth = 0; depth < chain.count; depth++)
    if (depth != source) close_level(&chain.levels[depth]);
  return openat(dir_fd, name, flags);
}

constexpr size_t no_source = SIZE_MAX;

// Takes over fd as the next step of a walk: checked to be level, else
// closed. Returns fd, or -1 (with *replaced set when it was another).
int checked_step(int fd, const chain_level& level, bool* replaced) {
  if (fd < 0 || is_level(fd, level)) return fd;
  close(fd);
  *replaced = true;
  return -1;
}

// Climbs from the nearest kept level deeper than target through "..",
// each step checked to be the level recorded; -1 when none is kept or a
// step leads elsewhere (a level reached through a link under -L).
int climb_to(size_t target) {
  size_t from = target + 1;
  while (from < chain.count && chain.levels[from].fd < 0) from++;
  if (from >= chain.count) return -1;
  int fd = chain.levels[from].fd;
  bool owned = false;
  bool replaced = false;
  for (size_t depth = from; depth > target; depth--) {
    int up = open_relative(fd, "..", open_flags(0), from);
    if (owned) close(fd);
    fd = checked_step(up, chain.levels[depth - 1], &replaced);
    if (fd < 0) return -1;
    owned = true;
  }
  return fd;
}

// Walks down from the nearest kept level above target (the operand opened
// again by its path when none is) name by name, each step checked to be
// the level recorded; -1 with errno set, or *replaced, when it fails.
int walk_down_to(size_t target, const char* path, bool* replaced) {
  size_t from = target;
  while (from > 0 && chain.levels[from].fd < 0) from--;
  int fd = chain.levels[from].fd;
  bool owned = false;
  if (fd < 0) {
    std::string operand(path, chain.levels[0].path_length);
    fd = checked_step(open_relative(AT_FDCWD, operand.c_str(), open_flags(0), no_source),
                      chain.levels[0], replaced);
    if (fd < 0) return -1;
    owned = true;
  }
  for (size_t depth = from + 1; depth <= target; depth++) {
    int down = open_relative(fd, level_name(path, depth).c_str(),
                             open_flags(static_cast<int>(depth)), from);
    if (owned) close(fd);
    fd = checked_step(down, chain.levels[depth], replaced);
    if (fd < 0) return -1;
    owned = true;
  }
  return fd;
}

// A descriptor of the ancestor at depth target of the directory at path,
// kept or reached again; -1 with errno set, or *replaced, when it cannot be.
int ancestor_descriptor(size_t target, const char* path, bool* replaced) {
  chain_level& level = chain.levels[target];
  if (level.fd < 0) level.fd = climb_to(target);
  if (level.fd < 0) level.fd = walk_down_to(target, path, replaced);
  return level.fd;
}

// Opens the subdirectory name of the directory open as parent_fd. Opened
// as the name with "/." added, which walks into it, it is also found
// searchable (*searchable): its members can be looked up. A link put in
// its place is then followed, and found to be another directory by its
// identity. Where that fails (a directory that cannot be searched, or one
// gone or replaced) it is opened as named, so that the error reported is
// that of the name. A subdirectory that was not looked up (its directory
// entry said directory) has no identity to be checked against, so it is
// only opened as named, where a link in its place is refused unless
// links are followed.
int open_searching(int parent_fd, const char* name, int depth, bool looked_up, bool* searchable) {
  auto parent = static_cast<size_t>(depth - 1);
  int fd = looked_up ? open_relative(parent_fd, (std::string(name) + "/.").c_str(),
                                     open_flags(depth), parent)
                     : -1;
  *searchable = fd >= 0;
  return fd >= 0 ? fd : open_relative(parent_fd, name, open_flags(depth), parent);
}

// A subdirectory opens by its name, the last component of its path,
// relative to its parent. When descriptors run out even with only the
// parent's kept, that is given up too and the whole path is tried, as
// long as it is short enough.
int open_below_parent(const char* path, int depth, bool looked_up, bool* replaced,
                      bool* searchable) {
  auto parent = static_cast<size_t>(depth - 1);
  int parent_fd = ancestor_descriptor(parent, path, replaced);
  truncate_chain(parent + 1);
  if (parent_fd < 0) return -1;
  const char* name = strrchr(path, '/') + 1;
  int fd = open_searching(parent_fd, name, depth, looked_up, searchable);
  if (fd < 0 && out_of_descriptors()) {
    close_level(&chain.levels[parent]);
    fd = open(path, open_flags(depth));
  }
  return fd;
}

// Closes the shallowest kept descriptors beyond the limit: a deeper level
// climbs back to them through "..", one step each.
void bound_kept_descriptors() {
  int kept = 0;
  for (size_t depth = 0; depth < chain.count; depth++) kept += chain.levels[depth].fd >= 0;
  for (size_t depth = 0; depth < chain.count && kept > kept_descriptor_limit; depth++) {
    if (chain.levels[depth].fd >= 0) {
      close_level(&chain.levels[depth]);
      kept--;
    }
  }
}

// Stores the identity of the directory open as fd in status: its own, or
// with searching that of "." in it, which is found only where members can
// be looked up. Returns whether it was found. The identity of an open
// directory never changes, so it is taken as the system has it, without
// asking a network file system's server again.
bool identify(int fd, bool searching, struct stat* status) {
  struct statx found;
  int flags = AT_STATX_DONT_SYNC | (searching ? 0 : AT_EMPTY_PATH);
  if (statx(fd, searching ? "." : "", flags, STATX_INO, &found) != 0) return false;
  memset(status, 0, sizeof *status);
  status->st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
  status->st_ino = found.stx_ino;
  status->st_mode = found.stx_mode;
  return true;
}

void report_replaced(const char* path) {
  error(0, 0, _("%s: not listing directory replaced since it was looked up"),
        quote_for_message(path));
  exit_code = 1;
}

}  // namespace

bool is_queued_directory(const struct stat& status, const queued_identity& expected) {
  return status.st_ino == expected.inode && status.st_dev == expected.device;
}

// The lookup (or the reading of the directory entry) and the opening
// reach the directory separately. Where a directory was looked up or
// read as one, a link not to be followed shows as ELOOP or ENOTDIR, a
// file as ENOTDIR, a directory of another identity (reached through a
// link put in its place, or an ancestor that is no longer the one listed)
// as such: each is the same replacement.
int open_queued_directory(const char* path, int depth, const queued_identity* expected,
                          struct stat* status, bool* searchable) {
  bool replaced = false;
  *searchable = false;
  int fd;
  if (depth == 0) truncate_chain(0);
  if (depth == 0 || static_cast<size_t>(depth) > chain.count) {
    fd = open(path, open_flags(depth));
  } else {
    fd = open_below_parent(path, depth, expected != nullptr, &replaced, searchable);
  }
  if (fd < 0) {
    if (replaced || ((expected || depth > 0) && (errno == ENOTDIR || errno == ELOOP)))
      report_replaced(path);
    else
      report_file_error(path, errno);
    return -1;
  }
  bool identified = *searchable ? identify(fd, false, status)
                                : (*searchable = identify(fd, true, status));
  if (!identified && fstat(fd, status) != 0) {
    report_file_error(path, errno);
    close(fd);
    return -1;
  }
  if (expected && !is_queued_directory(*status, *expected)) {
    report_replaced(path);
    close(fd);
    return -1;
  }
  return fd;
}

bool enter_directory(const struct stat& status, const char* path, int depth) {
  truncate_chain(static_cast<size_t>(depth));
  for (size_t level = 0; level < chain.count; level++) {
    const chain_level& ancestor = chain.levels[level];
    if (ancestor.device == status.st_dev && ancestor.inode == status.st_ino) {
      error(0, 0, _("%s: not listing already-listed directory"), quote_for_message(path));
      exit_code = 1;
      return false;
    }
  }
  append_level({status.st_dev, status.st_ino, -1, strlen(path)});
  return true;
}

void leave_directory(int fd, const char* path, bool keep) {
  if (keep) {
    chain.levels[chain.count - 1].fd = fd;
    bound_kept_descriptors();
  } else if (close(fd) != 0) {
    report_file_error(path, errno);
  }
}
