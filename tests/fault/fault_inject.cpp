// A preload library that makes chosen C library calls fail for chosen
// names, so the end-to-end tests can show how tarv reports failures that a
// healthy file system never produces.
//
// TARV_FAULTS holds rules separated by commas, each CALL=NAME:ERRNO[:AFTER]:
//   stat=NAME:EIO        status lookups (any flavour) of a path whose last
//                        component is NAME
//   readlink=NAME:EIO    reading the link NAME
//   opendir=NAME:EACCES  opening the directory NAME
//   closedir=NAME:EIO    closing the directory NAME
//   readdir=NAME:EIO:2   reading the directory NAME fails after 2 members
//   malloc=SIZE          every allocation of SIZE bytes or more fails
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int error_number;
  long after;
};

fault_rule rules[16];
int rule_count = -1;
size_t malloc_limit = 0;

struct open_directory {
  DIR* handle;
  char name[256];
  long members_read;
};
open_directory directories[64];

int error_number_of(const char* text) {
  static const struct { const char* name; int value; } known[] = {
      {"EIO", EIO}, {"EACCES", EACCES}, {"ENOENT", ENOENT}, {"ENOMEM", ENOMEM},
      {"ENOSPC", ENOSPC}, {"ELOOP", ELOOP}, {"EPERM", EPERM}};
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
    rule.error_number = fields[1] ? error_number_of(fields[1]) : EIO;
    rule.after = fields[2] ? atol(fields[2]) : 0;
  }
}

const char* last_component(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash && slash[1] ? slash + 1 : path;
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

}  // namespace

extern "C" {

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

DIR* opendir(const char* path) {
  if (fails("opendir", path)) return nullptr;
  DIR* handle = real<DIR* (*)(const char*)>("opendir")(path);
  if (handle) {
    for (open_directory& entry : directories) {
      if (entry.handle) continue;
      entry.handle = handle;
      strncpy(entry.name, last_component(path), sizeof entry.name - 1);
      entry.members_read = 0;
      break;
    }
  }
  return handle;
}

int closedir(DIR* handle) {
  open_directory* entry = tracked(handle);
  bool fail = entry && fails("closedir", entry->name);
  int saved = errno;
  if (entry) entry->handle = nullptr;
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
  return real<struct dirent64* (*)(DIR*)>("readdir64")(handle);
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
