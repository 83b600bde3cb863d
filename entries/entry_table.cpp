#include "entries/entry_table.h"

#include <error.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "entries/id_names.h"
#include "support/alloc.h"
#include "support/human_size.h"
#include "support/path_join.h"
#include "support/quote.h"
#include "support/text_arena.h"

entry_table table;

// Names and link targets of the entries in the table.
static text_arena entry_texts;

void create_entry_table(int capacity) {
  table.entries = static_cast<file_entry*>(alloc_or_die(sizeof(file_entry) * capacity));
  table.capacity = capacity;
  table.count = 0;
  table.block_width = 4;
}

void clear_entries() {
  arena_reset(&entry_texts);
  table.count = 0;
  table.block_width = 4;
}

static char* keep_text(const char* text) {
  return arena_copy(&entry_texts, text, strlen(text));
}

static void grow_table() {
  table.capacity *= 2;
  table.entries = static_cast<file_entry*>(
      realloc_or_die(table.entries, sizeof(file_entry) * static_cast<size_t>(table.capacity)));
}

static int64_t shown_time_of(const struct stat& from) {
  switch (settings.shown_time) {
    case stamp_change: return from.st_ctime;
    case stamp_access: return from.st_atime;
    case stamp_modify: break;
  }
  return from.st_mtime;
}

static void copy_status(file_status* to, const struct stat& from) {
  to->mode = from.st_mode;
  to->nlink = static_cast<uint32_t>(from.st_nlink);
  to->uid = from.st_uid;
  to->gid = from.st_gid;
  if (S_ISCHR(from.st_mode) || S_ISBLK(from.st_mode))
    to->rdev = from.st_rdev;
  else
    to->blocks = static_cast<uint64_t>(from.st_blocks);
  to->size = from.st_size;
  to->ino = from.st_ino;
  to->time = shown_time_of(from);
}

void join_entry_path(char* buffer, const char* parent, const char* name) {
  if (strcmp(parent, ".") == 0)
    strcpy(buffer, name);
  else
    join_path_into(buffer, parent, strlen(parent), name);
}

// The path an entry is known by in diagnostics and link resolution, built
// in a buffer that grows to the longest path seen.
static const char* entry_path(const char* name, const char* parent) {
  if (name[0] == '/' || parent[0] == '\0') return name;
  static char* buffer = nullptr;
  static size_t capacity = 0;
  size_t needed = strlen(parent) + strlen(name) + 2;
  if (needed > capacity) {
    capacity = needed * 2;
    buffer = static_cast<char*>(realloc_or_die(buffer, capacity));
  }
  join_entry_path(buffer, parent, name);
  return buffer;
}

void report_file_error(const char* path, int error_number) {
  error(0, error_number, "%s", quote_for_message(path));
  exit_code = 1;
}

// Reads the link named name_at relative to dir_fd; path names it in a
// diagnostic.
static void read_link_at(int dir_fd, const char* name_at, const char* path, file_entry* entry) {
  char contents[4096 + 1];
  ssize_t length = readlinkat(dir_fd, name_at, contents, 4096);
  if (length < 0) {
    report_file_error(path, errno);
    return;
  }
  entry->link_target = arena_copy(&entry_texts, contents, static_cast<size_t>(length));
}

char* resolve_link_path(const char* link_path, const char* link_text) {
  if (!link_text) return nullptr;
  const char* last_slash = strrchr(link_path, '/');
  if (link_text[0] == '/' || !last_slash) return dup_or_die(link_text);
  size_t directory_length = static_cast<size_t>(last_slash - link_path) + 1;
  auto* joined = static_cast<char*>(alloc_or_die(directory_length + strlen(link_text) + 2));
  return join_path_into(joined, link_path, directory_length, link_text);
}

static bool link_target_wanted(bool is_operand) {
  return is_operand || settings.layout == layout_long || settings.check_link_targets;
}

static bool link_target_examined(bool is_operand) {
  return (is_operand && settings.layout != layout_long) || settings.marks != marks_none ||
         settings.check_link_targets;
}

// Reads a symbolic link and examines its target as the settings ask.
// Returns the name the entry keeps: an operand that links to a directory
// in a short layout becomes its resolved target, unless -d is on.
static const char* follow_link(file_entry* slot, const char* name, bool is_operand,
                               const char* path, int dir_fd, const char* name_at) {
  read_link_at(dir_fd, name_at, path, slot);
  if (!slot->link_target || !link_target_examined(is_operand)) return name;

  struct stat target_status;
  const char* kept_name = name;
  if (dir_fd != AT_FDCWD) {
    // Relative contents resolve against the directory itself, which is what
    // the joined path would reach by walking from the current directory.
    if (fstatat(dir_fd, slot->link_target, &target_status, 0) != 0) return name;
  } else {
    char* target = resolve_link_path(path, slot->link_target);
    bool found = stat(target, &target_status) == 0;
    if (found && is_operand && settings.layout != layout_long && S_ISDIR(target_status.st_mode) &&
        !settings.dirs_as_files) {
      slot->link_target = keep_text(name);
      kept_name = keep_text(target);
    }
    free(target);
    if (!found) return name;
  }
  slot->target_ok = target_found;
  if (is_operand && settings.layout != layout_long && S_ISDIR(target_status.st_mode))
    copy_status(&slot->status, target_status);
  else
    slot->target_mode = target_status.st_mode;
  return kept_name;
}

static file_kind kind_of_mode(uint32_t mode, bool is_operand) {
  if (S_ISLNK(mode)) return kind_symlink;
  if (S_ISDIR(mode)) return is_operand && !settings.dirs_as_files ? kind_arg_directory : kind_directory;
  return kind_regular;
}

static void widen_block_column(uint64_t blocks) {
  char buffer[size_text_capacity];
  size_t length =
      strlen(format_size(blocks, buffer, 512, settings.listing_block_size, rounding_ceiling));
  if (static_cast<int>(length) > table.block_width)
    table.block_width = length > 7 ? 7 : static_cast<int>(length);
}

static void widen_owner_columns(const file_status& status) {
  if (const char* group = group_name_of(status.gid)) {
    int length = static_cast<int>(strlen(group));
    if (length > settings.group_width) settings.group_width = length;
  }
  if (const char* owner = user_name_of(status.uid)) {
    int length = static_cast<int>(strlen(owner));
    if (length > settings.owner_width) settings.owner_width = length;
  }
}

// Members of an open directory are looked up relative to its descriptor,
// which spares the kernel a walk of the whole path for each of them; the
// joined path is built only for diagnostics and link resolution.
uint64_t add_entry(const char* name, file_kind kind, bool is_operand, const char* parent,
                   int parent_fd) {
  if (table.count == table.capacity) grow_table();
  file_entry* slot = &table.entries[table.count];
  slot->link_target = nullptr;
  slot->target_mode = 0;
  slot->target_ok = target_lost;
  memset(&slot->status, 0, sizeof slot->status);

  bool look_up = is_operand || settings.need_status ||
                 (settings.need_kind && kind == kind_unknown);
  uint64_t blocks = 0;
  const char* kept_name = name;
  if (look_up) {
    bool relative = parent_fd != AT_FDCWD && name[0] != '/';
    int dir_fd = relative ? parent_fd : AT_FDCWD;
    const char* path = relative ? nullptr : entry_path(name, parent);
    const char* name_at = relative ? name : path;
    struct stat status;
    int flags = settings.dereference ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dir_fd, name_at, &status, flags) != 0) {
      int error_number = errno;
      report_file_error(path ? path : entry_path(name, parent), error_number);
      return 0;
    }
    copy_status(&slot->status, status);
    if (S_ISLNK(status.st_mode) && link_target_wanted(is_operand)) {
      if (!path) path = entry_path(name, parent);
      kept_name = follow_link(slot, name, is_operand, path, dir_fd, name_at);
    }
    slot->kind = kind_of_mode(slot->status.mode, is_operand);
    blocks = shown_blocks(slot->status);
    if (settings.show_blocks) widen_block_column(blocks);
    if (settings.full_owner_names) widen_owner_columns(slot->status);
  } else {
    slot->kind = kind;
    slot->status.mode = static_cast<uint32_t>(kind) << 12;
  }
  slot->name = keep_text(kept_name);
  table.count++;
  return blocks;
}
