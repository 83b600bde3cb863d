#include "entries/entry_table.h"

#include <error.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
  table.members_searchable = false;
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
  to->device = from.st_dev;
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

// Reads the link named name_at relative to dir_fd into contents, which has
// room for 4096 bytes and a terminator; path names it in a diagnostic.
// Returns whether it was read.
static bool read_link_at(int dir_fd, const char* name_at, const char* path, char* contents) {
  ssize_t length = readlinkat(dir_fd, name_at, contents, 4096);
  if (length < 0) {
    report_file_error(path, errno);
    return false;
  }
  contents[length] = '\0';
  return true;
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

void take_link_target_status(file_entry* entry, const struct stat* target_status) {
  if (!target_status) return;
  entry->name[-1] = static_cast<char>(entry_tag(*entry) | tag_target_found);
  uint32_t mode = target_status->st_mode;
  memcpy(entry->name - 1 - sizeof mode, &mode, sizeof mode);
}

// Reads a symbolic link into contents and examines its target as the
// settings ask, filling fields. An operand that links to a directory in a
// short layout, unless -d is on, keeps its resolved target as name and the
// name as typed as link target; the resolved target is then returned, for
// the caller to free once the entry is stored. With target_wanted given, a
// member's examination is left to the caller.
static char* follow_link(entry_fields* fields, file_status* status, bool is_operand,
                         const char* path, int dir_fd, const char* name_at, char* contents,
                         bool* target_wanted) {
  if (!read_link_at(dir_fd, name_at, path, contents)) return nullptr;
  fields->link_target = contents;
  if (!link_target_examined(is_operand)) return nullptr;

  struct stat target_status;
  if (dir_fd != AT_FDCWD) {
    // Relative contents resolve against the directory itself, which is what
    // the joined path would reach by walking from the current directory.
    if (target_wanted) {
      *target_wanted = true;
      return nullptr;
    }
    if (fstatat(dir_fd, contents, &target_status, 0) == 0) {
      fields->target_ok = target_found;
      fields->target_mode = target_status.st_mode;
    }
    return nullptr;
  }
  char* kept_name = nullptr;
  char* target = resolve_link_path(path, contents);
  bool found = stat(target, &target_status) == 0;
  if (found && is_operand && settings.layout != layout_long && S_ISDIR(target_status.st_mode) &&
      !settings.dirs_as_files) {
    fields->link_target = fields->name;
    fields->name = kept_name = target;
  } else {
    free(target);
  }
  if (!found) return nullptr;
  fields->target_ok = target_found;
  if (is_operand && settings.layout != layout_long && S_ISDIR(target_status.st_mode))
    copy_status(status, target_status);
  else
    fields->target_mode = target_status.st_mode;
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

// The status fields an entry of this kind keeps: a directory also keeps its
// identity, which is checked when it is listed.
static int kept_fields(file_kind kind) {
  bool directory = kind == kind_directory || kind == kind_arg_directory;
  return settings.kept_status_fields | (directory ? field_inode | field_device : 0);
}

// The bytes the stored status of an entry of this kind takes.
static size_t stored_status_size(file_kind kind) {
  int fields = kept_fields(kind);
  size_t size = sizeof(uint32_t);
  if (fields & field_links_and_owners) size += 3 * sizeof(uint32_t);
  for (int field : {field_blocks, field_size, field_inode, field_time, field_device})
    if (fields & field) size += sizeof(uint64_t);
  return size;
}

// Copies the kept fields between status and their stored form at place,
// in the one order both directions share; the mode comes last, next to
// the tag or the target mode, where entry_mode finds it.
template <bool store>
static void transfer_status(file_status* status, file_kind kind, char* place) {
  auto transfer = [&place](void* field, size_t size) {
    if (store)
      memcpy(place, field, size);
    else
      memcpy(field, place, size);
    place += size;
  };
  int fields = kept_fields(kind);
  if (fields & field_links_and_owners) {
    transfer(&status->nlink, sizeof status->nlink);
    transfer(&status->uid, sizeof status->uid);
    transfer(&status->gid, sizeof status->gid);
  }
  if (fields & field_blocks) transfer(&status->blocks, sizeof status->blocks);
  if (fields & field_size) transfer(&status->size, sizeof status->size);
  if (fields & field_inode) transfer(&status->ino, sizeof status->ino);
  if (fields & field_time) transfer(&status->time, sizeof status->time);
  if (fields & field_device) transfer(&status->device, sizeof status->device);
  transfer(&status->mode, sizeof status->mode);
}

file_status entry_status(const file_entry& entry) {
  file_status status;
  memset(&status, 0, sizeof status);
  uint8_t tag = entry_tag(entry);
  file_kind kind = entry_kind(entry);
  if (!(tag & tag_has_status)) {
    status.mode = static_cast<uint32_t>(kind) << 12;
    return status;
  }
  size_t mode_size = tag & tag_has_link_target ? sizeof(uint32_t) : 0;
  transfer_status<false>(&status, kind, entry.name - 1 - mode_size - stored_status_size(kind));
  return status;
}

file_entry make_entry(const entry_fields& fields) {
  size_t name_size = strlen(fields.name) + 1;
  size_t link_size = fields.link_target ? strlen(fields.link_target) + 1 : 0;
  size_t mode_size = fields.link_target ? sizeof fields.target_mode : 0;
  size_t status_size = fields.status ? stored_status_size(fields.kind) : 0;
  char* place = arena_take(&entry_texts, status_size + mode_size + 1 + name_size + link_size);
  if (fields.status) {
    file_status status = *fields.status;
    transfer_status<true>(&status, fields.kind, place);
  }
  place += status_size;
  memcpy(place, &fields.target_mode, mode_size);
  place += mode_size;
  uint8_t tag = fields.kind;
  if (fields.status) tag |= tag_has_status;
  if (fields.link_target) tag |= tag_has_link_target;
  if (fields.target_ok == target_found) tag |= tag_target_found;
  *place++ = static_cast<char>(tag);
  memcpy(place, fields.name, name_size);
  if (fields.link_target) memcpy(place + name_size, fields.link_target, link_size);
  return {place};
}

// A member's directory entry settles how it is shown by kind alone except
// for regular files (their execute bits) and links (their targets).
// Recursion needs to know which members are directories, and their
// identity, which is checked when they are opened: a member that is one,
// or whose type its entry does not give, is looked up. A directory that
// cannot be searched has every member looked up, as each lookup's failure
// is to be reported.
bool entry_needs_lookup(file_kind kind, bool is_operand) {
  if (is_operand || settings.need_status) return true;
  bool shown_by_kind = kind != kind_unknown && kind != kind_regular && kind != kind_symlink;
  if (settings.need_kind && !shown_by_kind) return true;
  if (!settings.recursive) return false;
  return kind == kind_directory || kind == kind_unknown || !table.members_searchable;
}

int entry_lookup_flags() { return settings.dereference ? 0 : AT_SYMLINK_NOFOLLOW; }

// The entry's status is looked up here unless a lookup made ahead is
// given (ahead, or ahead_error when it failed).
static uint64_t add_entry_with(const char* name, file_kind kind, bool is_operand,
                               const char* parent, int parent_fd, const struct stat* ahead,
                               int ahead_error, bool* target_wanted) {
  if (table.count == table.capacity) grow_table();
  entry_fields fields = {name, kind, nullptr, nullptr, 0, target_lost};
  uint64_t blocks = 0;
  file_status looked_up;
  char link_contents[4096 + 1];
  char* resolved_name = nullptr;
  if (entry_needs_lookup(kind, is_operand)) {
    bool relative = parent_fd != AT_FDCWD && name[0] != '/';
    int dir_fd = relative ? parent_fd : AT_FDCWD;
    const char* path = relative ? nullptr : entry_path(name, parent);
    const char* name_at = relative ? name : path;
    struct stat status;
    int error_number = ahead_error;
    if (!ahead && !ahead_error)
      error_number = fstatat(dir_fd, name_at, &status, entry_lookup_flags()) == 0 ? 0 : errno;
    if (error_number != 0) {
      report_file_error(path ? path : entry_path(name, parent), error_number);
      return 0;
    }
    const struct stat& found = ahead ? *ahead : status;
    copy_status(&looked_up, found);
    fields.status = &looked_up;
    if (S_ISLNK(found.st_mode) && link_target_wanted(is_operand)) {
      if (!path) path = entry_path(name, parent);
      resolved_name = follow_link(&fields, &looked_up, is_operand, path, dir_fd, name_at,
                                  link_contents, target_wanted);
    }
    fields.kind = kind_of_mode(looked_up.mode, is_operand);
    blocks = shown_blocks(looked_up);
    if (settings.show_blocks) widen_block_column(blocks);
    if (settings.full_owner_names) widen_owner_columns(looked_up);
  }
  table.entries[table.count++] = make_entry(fields);
  free(resolved_name);
  return blocks;
}

// Members of an open directory are looked up relative to its descriptor,
// which spares the kernel a walk of the whole path for each of them; the
// joined path is built only for diagnostics and link resolution.
uint64_t add_entry(const char* name, file_kind kind, bool is_operand, const char* parent,
                   int parent_fd) {
  return add_entry_with(name, kind, is_operand, parent, parent_fd, nullptr, 0, nullptr);
}

uint64_t add_looked_up_entry(const char* name, file_kind kind, bool is_operand,
                             const char* parent, int parent_fd, const struct stat* status,
                             int error_number, bool* target_wanted) {
  if (target_wanted) *target_wanted = false;
  return add_entry_with(name, kind, is_operand, parent, parent_fd,
                        error_number ? nullptr : status, error_number, target_wanted);
}
