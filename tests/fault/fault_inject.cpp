// A preload library that makes chosen C library calls fail for chosen
// names, so the end-to-end tests can show how tarv reports failures that a
// healthy file system never produces.
//
// TARV_FAULTS holds rules separated by commas, each CALL=NAME:ERRNO[:AFTER]:
//   stat=NAME:EIO        status lookups (any flavour) of a path whose last
//                        component is NAME
//   readlink=NAME:EIO    reading the link NAME
//   opendir=NAME:EACCES  opening the directory NAME (by path, or by name
//                        relative to a descriptor)
//   swap=NAME:TARGET:UP  just before the directory NAME is opened, the
//                        component UP levels above it in the path (0: NAME
//                        itself) is moved aside to its name with ".old"
//                        added and replaced by a symbolic link to TARGET
//   closedir=NAME:EIO    closing the directory NAME (its stream or its
//                        descriptor)
//   readdir=NAME:EIO:2   reading the directory NAME fails after 2 members
//                        (through a stream or getdents64)
//   untyped=NAME         the members of the directory NAME are read
//                        without their type (DT_UNKNOWN), as some file
//                        systems give them
// A duplicate of a directory's descriptor is that directory too.
//   malloc=SIZE          every allocation of SIZE bytes or more fails
//   write=stdout:EINTR   every other write to standard output fails with
//                        the error before writing anything, and the
//                        others take at most half the bytes offered
//   idname=any:EMFILE    every lookup of a user or group name by id fails
// and for the status lookups tarv hands to io_uring (the stat rule above
// applies to them as well; TARV_BATCH_LOOKUPS=1 sends every listing's
// lookups to the ring):
//   ring_setup=any:ENOSYS  setting the ring up fails
//   ring_stat=NAME:EIO   a ring lookup of NAME is answered with the error
//   ring_submit=any:EAGAIN:N  once N requests have been taken, a
//                        submission that would take more takes none and
//                        fails with the error (EINTR: is interrupted)
//   ring_wait=any:EINTR  every wait for a completion fails with the error
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TARV_HAVE_URING
#include <liburing.h>

#include "entries/status_ring.h"
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
}

namespace {

struct fault_rule {
  char call[16];
  char name[256];
  char text[256];  // the second field as written
  int error_number;
  long after;
  bool used;
};

fault_rule rules[16];
int rule_count = -1;
size_t malloc_limit = 0;

struct open_directory {
  DIR* handle;
  int fd;  // opened for a directory, not yet handed to fdopendir
  char name[256];
  long members_read;
};
open_directory directories[64];

int error_number_of(const char* text) {
  static const struct { const char* name; int value; } known[] = {
      {"EIO", EIO}, {"EACCES", EACCES}, {"ENOENT", ENOENT}, {"ENOMEM", ENOMEM},
      {"ENOSPC", ENOSPC}, {"ELOOP", ELOOP}, {"EPERM", EPERM},
      {"ENOSYS", ENOSYS}, {"EINVAL", EINVAL}, {"EAGAIN", EAGAIN},
      {"EMFILE", EMFILE}, {"EINTR", EINTR}};
  for (const auto& entry : known)
    if (strcmp(entry.name, text) == 0) return entry.value;
  return atoi(text);
}

void load_rules() {
  if (rule_count >= 0) return;
  rule_count = 0;
  const char* text = getenv("TARV_FAULTS");
  if (!text) return;
  char copy[4096];
  strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  char* save = nullptr;
  for (char* item = strtok_r(copy, ",", &save); item && rule_count < 16;
       item = strtok_r(nullptr, ",", &save)) {
    char* equals = strchr(item, '=');
    if (!equals) continue;
    *equals = '\0';
    if (strcmp(item, "malloc") == 0) {
      malloc_limit = strtoul(equals + 1, nullptr, 10);
      continue;
    }
    fault_rule& rule = rules[rule_count++];
    strncpy(rule.call, item, sizeof rule.call - 1);
    char* fields[3] = {equals + 1, nullptr, nullptr};
    for (int i = 1; i < 3; i++) {
      char* colon = fields[i - 1] ? strchr(fields[i - 1], ':') : nullptr;
      if (colon) {
        *colon = '\0';
        fields[i] = colon + 1;
      }
    }
    strncpy(rule.name, fields[0], sizeof rule.name - 1);
    if (fields[1]) strncpy(rule.text, fields[1], sizeof rule.text - 1);
    rule.error_number = fields[1] ? error_number_of(fields[1]) : EIO;
    rule.after = fields[2] ? atol(fields[2]) : 0;
  }
}

// The name a path ends in; a directory opened as NAME/. is NAME.
const char* last_component(const char* path) {
  static char named[4096];
  snprintf(named, sizeof named, "%s", path);
  size_t length = strlen(named);
  if (length > 2 && strcmp(named + length - 2, "/.") == 0) named[length - 2] = '\0';
  const char* slash = strrchr(named, '/');
  return slash && slash[1] ? slash + 1 : named;
}

const fault_rule* rule_for(const char* call, const char* path) {
  load_rules();
  if (!path) return nullptr;
  for (int i = 0; i < rule_count; i++)
    if (strcmp(rules[i].call, call) == 0 && strcmp(rules[i].name, last_component(path)) == 0)
      return &rules[i];
  return nullptr;
}

bool fails(const char* call, const char* path) {
  const fault_rule* rule = rule_for(call, path);
  if (!rule) return false;
  errno = rule->error_number;
  return true;
}

template <typename Function>
Function real(const char* symbol) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

open_directory* tracked(DIR* handle) {
  for (open_directory& entry : directories)
    if (entry.handle == handle) return &entry;
  return nullptr;
}

// The path of name relative to dir_fd, whole: the descriptor's path as
// the kernel keeps it, and name.
void whole_path(int dir_fd, const char* name, char* whole, size_t size) {
  if (dir_fd == AT_FDCWD || name[0] == '/') {
    snprintf(whole, size, "%s", name);
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    ssize_t length = readlink(link, whole, size - 1);
    if (length < 0) length = 0;
    snprintf(whole + length, size - static_cast<size_t>(length), "/%s", name);
  }
  size_t length = strlen(whole);
  if (length > 2 && strcmp(whole + length - 2, "/.") == 0) whole[length - 2] = '\0';
}

// Replaces the component of the path of name (relative to dir_fd) that
// lies up levels above its end with a link to target, keeping the
// directory that was there under a name with ".old" added.
void swap_for_link(int dir_fd, const char* name, int up, const char* target) {
  char component[4096];
  whole_path(dir_fd, name, component, sizeof component);
  for (int level = 0; level < up; level++) {
    char* slash = strrchr(component, '/');
    if (!slash) return;
    *slash = '\0';
  }
  char aside[4096 + 8];
  strcpy(aside, component);
  strcat(aside, ".old");
  if (rename(component, aside) == 0) symlink(target, component);
}

// Applies the swap rule for a directory about to be opened, once.
void swap_if_asked(int dir_fd, const char* path) {
  const fault_rule* found = rule_for("swap", path);
  if (!found || found->used) return;
  auto* rule = const_cast<fault_rule*>(found);
  rule->used = true;
  swap_for_link(dir_fd, path, static_cast<int>(rule->after), rule->text);
}

open_directory* tracked_descriptor(int fd) {
  for (open_directory& entry : directories)
    if (entry.fd == fd + 1) return &entry;
  return nullptr;
}

// A directory opened by descriptor is tracked from the opening on, so that
// fdopendir can tell its name to the readdir and closedir rules.
int open_directory_checked(const char* name, bool directory, int fd) {
  if (fd < 0) return fd;
  // A descriptor closed untracked leaves its number to be reused.
  if (open_directory* stale = tracked_descriptor(fd)) *stale = open_directory{};
  if (!directory) return fd;
  for (open_directory& entry : directories) {
    if (entry.handle || entry.fd) continue;
    entry.fd = fd + 1;
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.members_read = 0;
    break;
  }
  return fd;
}

int open_with_rules(int dir_fd, const char* path, int flags, mode_t mode) {
  if (flags & O_DIRECTORY) {
    if (fails("opendir", path)) return -1;
    swap_if_asked(dir_fd, path);
  }
  int fd = real<int (*)(int, const char*, int, ...)>("openat")(dir_fd, path, flags, mode);
  return open_directory_checked(last_component(path), flags & O_DIRECTORY, fd);
}

// The first rule for call, whatever its name.
const fault_rule* rule_for_call(const char* call) {
  load_rules();
  for (int i = 0; i < rule_count; i++)
    if (strcmp(rules[i].call, call) == 0) return &rules[i];
  return nullptr;
}

#ifdef TARV_HAVE_URING
long requests_taken = 0;

// Gives a ring lookup that a rule makes fail the rule's error as its
// answer, in its completion (the ring's completion queue is the program's
// to read and write); the request is the record of entries/status_ring.h.
void fail_in_ring(io_uring_cqe* cqe) {
  const auto* request = reinterpret_cast<const status_request*>(io_uring_cqe_get_data(cqe));
  if (!request) return;
  const fault_rule* rule = rule_for("ring_stat", request->name);
  if (!rule) rule = rule_for("stat", request->name);
  if (rule) cqe->res = -rule->error_number;
}
#endif

}  // namespace

extern "C" {

#ifdef TARV_HAVE_URING
int io_uring_queue_init_params(unsigned entries, io_uring* ring, io_uring_params* params) {
  if (const fault_rule* rule = rule_for_call("ring_setup")) return -rule->error_number;
  return real<int (*)(unsigned, io_uring*, io_uring_params*)>("io_uring_queue_init_params")(
      entries, ring, params);
}

// Once the rule's count of requests has been taken, a submission that
// would take more fails with the rule's error and takes none.
int io_uring_submit(io_uring* ring) {
  const fault_rule* rule = rule_for_call("ring_submit");
  long ready = static_cast<long>(io_uring_sq_ready(ring));
  if (rule && requests_taken + ready > rule->after) return -rule->error_number;
  int taken = real<int (*)(io_uring*)>("io_uring_submit")(ring);
  if (taken > 0) requests_taken += taken;
  return taken;
}

int io_uring_wait_cqes(io_uring* ring, io_uring_cqe** cqe, unsigned count, __kernel_timespec* timeout,
                       sigset_t* signals) {
  if (const fault_rule* rule = rule_for_call("ring_wait")) return -rule->error_number;
  int result = real<int (*)(io_uring*, io_uring_cqe**, unsigned, __kernel_timespec*, sigset_t*)>(
      "io_uring_wait_cqes")(ring, cqe, count, timeout, signals);
  if (result == 0) fail_in_ring(*cqe);
  return result;
}
#endif

int fstatat(int fd, const char* path, struct stat* status, int flags) {
  if (fails("stat", path)) return -1;
  return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(fd, path, status, flags);
}
int fstatat64(int fd, const char* path, struct stat64* status, int flags) {
  if (fails("stat", path)) return -1;
  return real<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(fd, path, status, flags);
}
int stat(const char* path, struct stat* status) {
  if (fails("stat", path)) return -1;
  return real<int (*)(const char*, struct stat*)>("stat")(path, status);
}
int stat64(const char* path, struct stat64* status) {
  if (fails("stat", path)) return -1;
  return real<int (*)(const char*, struct stat64*)>("stat64")(path, status);
}
int lstat(const char* path, struct stat* status) {
  if (fails("stat", path)) return -1;
  return real<int (*)(const char*, struct stat*)>("lstat")(path, status);
}
int lstat64(const char* path, struct stat64* status) {
  if (fails("stat", path)) return -1;
  return real<int (*)(const char*, struct stat64*)>("lstat64")(path, status);
}

ssize_t readlinkat(int fd, const char* path, char* buffer, size_t size) {
  if (fails("readlink", path)) return -1;
  return real<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat")(fd, path, buffer, size);
}
ssize_t readlink(const char* path, char* buffer, size_t size) {
  if (fails("readlink", path)) return -1;
  return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, buffer, size);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return open_with_rules(AT_FDCWD, path, flags, mode);
}
// One function in the C library of a 64-bit system.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dir_fd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return open_with_rules(dir_fd, path, flags, mode);
}
int openat64(int dir_fd, const char* path, int flags, ...) __attribute__((alias("openat")));

int dup(int fd) {
  int copy = real<int (*)(int)>("dup")(fd);
  open_directory* original = tracked_descriptor(fd);
  if (!original) return open_directory_checked("", false, copy);
  char name[256];
  strcpy(name, original->name);
  return open_directory_checked(name, true, copy);
}

int close(int fd) {
  open_directory* entry = tracked_descriptor(fd);
  bool fail = entry && fails("closedir", entry->name);
  int saved = errno;
  if (entry) *entry = open_directory{};
  int result = real<int (*)(int)>("close")(fd);
  if (!fail) return result;
  errno = saved;
  return -1;
}

DIR* opendir(const char* path) {
  if (fails("opendir", path)) return nullptr;
  swap_if_asked(AT_FDCWD, path);
  DIR* handle = real<DIR* (*)(const char*)>("opendir")(path);
  if (handle) {
    for (open_directory& entry : directories) {
      if (entry.handle || entry.fd) continue;
      entry.handle = handle;
      snprintf(entry.name, sizeof entry.name, "%s", last_component(path));
      entry.members_read = 0;
      break;
    }
  }
  return handle;
}

DIR* fdopendir(int fd) {
  DIR* handle = real<DIR* (*)(int)>("fdopendir")(fd);
  for (open_directory& entry : directories) {
    if (entry.fd != fd + 1) continue;
    entry.fd = 0;
    entry.handle = handle;
    break;
  }
  return handle;
}

int closedir(DIR* handle) {
  open_directory* entry = tracked(handle);
  bool fail = entry && fails("closedir", entry->name);
  int saved = errno;
  if (entry) *entry = open_directory{};
  int result = real<int (*)(DIR*)>("closedir")(handle);
  if (!fail) return result;
  errno = saved;
  return -1;
}

struct dirent64* readdir64(DIR* handle) {
  open_directory* entry = tracked(handle);
  if (entry) {
    const fault_rule* rule = rule_for("readdir", entry->name);
    if (rule && entry->members_read >= rule->after) {
      errno = rule->error_number;
      return nullptr;
    }
    entry->members_read++;
  }
  struct dirent64* member = real<struct dirent64* (*)(DIR*)>("readdir64")(handle);
  if (member && entry && rule_for("untyped", entry->name)) member->d_type = DT_UNKNOWN;
  return member;
}

// Members past the readdir rule's count are held back (the next read
// fails); with the untyped rule, the members lose their type.
ssize_t getdents64(int fd, void* buffer, size_t size) {
  auto read_members = real<ssize_t (*)(int, void*, size_t)>("getdents64");
  open_directory* entry = tracked_descriptor(fd);
  if (!entry) return read_members(fd, buffer, size);
  const fault_rule* rule = rule_for("readdir", entry->name);
  if (rule && entry->members_read >= rule->after) {
    errno = rule->error_number;
    return -1;
  }
  ssize_t got = read_members(fd, buffer, size);
  bool untyped = rule_for("untyped", entry->name) != nullptr;
  ssize_t handed = 0;
  while (handed < got && !(rule && entry->members_read >= rule->after)) {
    auto* member = reinterpret_cast<struct dirent64*>(static_cast<char*>(buffer) + handed);
    if (untyped) member->d_type = DT_UNKNOWN;
    handed += member->d_reclen;
    entry->members_read++;
  }
  return got < 0 ? got : handed;
}

ssize_t write(int fd, const void* data, size_t size) {
  static bool failed_last = false;
  auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd != STDOUT_FILENO || size == 0) return real_write(fd, data, size);
  const fault_rule* rule = rule_for("write", "stdout");
  if (!rule) return real_write(fd, data, size);
  failed_last = !failed_last;
  if (failed_last) {
    errno = rule->error_number;
    return -1;
  }
  return real_write(fd, data, size > 1 ? size / 2 : size);
}

int getpwuid_r(uid_t uid, passwd* record, char* buffer, size_t size, passwd** result) {
  if (const fault_rule* rule = rule_for_call("idname")) {
    *result = nullptr;
    return rule->error_number;
  }
  return real<int (*)(uid_t, passwd*, char*, size_t, passwd**)>("getpwuid_r")(uid, record, buffer,
                                                                              size, result);
}

int getgrgid_r(gid_t gid, group* record, char* buffer, size_t size, group** result) {
  if (const fault_rule* rule = rule_for_call("idname")) {
    *result = nullptr;
    return rule->error_number;
  }
  return real<int (*)(gid_t, group*, char*, size_t, group**)>("getgrgid_r")(gid, record, buffer,
                                                                            size, result);
}

void* malloc(size_t size) {
  load_rules();
  if (malloc_limit && size >= malloc_limit) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* realloc(void* block, size_t size) {
  if (malloc_limit && size >= malloc_limit) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void* calloc(size_t count, size_t size) {
  if (malloc_limit && count * size >= malloc_limit) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

}  // extern "C"
