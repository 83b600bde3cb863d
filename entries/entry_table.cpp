#include "entries/entry_table.h"

#include <error.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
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

// A buffer kept for the run, grown to the longest text it held: its
// texts are read before the next one is put there, and nobody frees them.
struct path_buffer {
  char* text;
  size_t capacity;
};

static char* room_for(path_buffer* buffer, size_t needed) {
  if (needed > buffer->capacity) {
    buffer->capacity = needed * 2;
    buffer->text = static_cast<char*>(realloc_or_die(buffer->text, buffer->capacity));
  }
  return buffer->text;
}

// The path of the entry added last, and the resolved target of the link
// followed last (the name of an operand shown as its target until
// make_entry copies it).
static path_buffer entry_paths;
static path_buffer resolved_paths;

// The path an entry is known by in diagnostics and link resolution.
static const char* entry_path(const char* name, const char* parent) {
  if (name[0] == '/' || parent[0] == '\0') return name;
  char* buffer = room_for(&entry_paths, strlen(parent) + strlen(name) + 2);
  join_entry_path(buffer, parent, name);
  return buffer;
}

void report_file_error(const char* path, int error_number) {
  error(0, error_number, "%s", quote_for_message(path));
  exit_code = 1;
}

const char* resolve_link_path(const char* link_path, const char* link_text) {
  if (!link_text) return nullptr;
  const char* last_slash = strrchr(link_path, '/');
  size_t text_size = strlen(link_text) + 1;
  if (link_text[0] == '/' || !last_slash) {
    char* copy = room_for(&resolved_paths, text_size);
    memcpy(copy, link_text, text_size);
    return copy;
  }
  size_t directory_length = static_cast<size_t>(last_slash - link_path) + 1;
  char* joined = room_for(&resolved_paths, directory_length + text_size + 1);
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

// What is asked of a symbolic link found while adding an entry.
struct link_question {
  int dir_fd;           // its lookups are made relative to this descriptor (or AT_FDCWD)
  const char* name_at;  // by this name (its path, with AT_FDCWD)
  const char* path;     // its path: diagnostics, and resolving its contents
  bool examine_target;  // whether its target's status is wanted
  // A target relative to dir_fd is left to the caller, who has the ring
  // examine it.
  bool leave_target;
};

constexpr size_t link_contents_room = 4096;

// What following a link found. Its texts need no freeing: the contents
// live in the answer, the resolved target in resolved_paths.
struct link_answer {
  int error_number;  // why its contents could not be read; then nothing else is set
  char contents[link_contents_room + 1];
  bool target_left;   // the examination was left to the caller
  bool target_found;  // the target was examined and found: its status is target
  struct stat target;
  // The contents as seen from the current directory, when the link was
  // looked up from it; null otherwise.
  const char* resolved;
};

// Reads the link and examines its target, as asked. Relative contents
// resolve against the link's directory: with its descriptor, by looking
// them up relative to it, which is what walking the joined path from the
// current directory would reach; otherwise through the resolved path.
static link_answer follow_link(const link_question& link) {
  link_answer answer;
  answer.error_number = 0;
  answer.target_left = false;
  answer.target_found = false;
  answer.resolved = nullptr;
  ssize_t length = readlinkat(link.dir_fd, link.name_at, answer.contents, link_contents_room);
  if (length < 0) {
    answer.error_number = errno;
    return answer;
  }
  answer.contents[length] = '\0';
  if (!link.examine_target) return answer;
  if (link.dir_fd != AT_FDCWD) {
    answer.target_left = link.leave_target;
    if (!link.leave_target)
      answer.target_found = fstatat(link.dir_fd, answer.contents, &answer.target, 0) == 0;
    return answer;
  }
  answer.resolved = resolve_link_path(link.path, answer.contents);
  answer.target_found = stat(answer.resolved, &answer.target) == 0;
  return answer;
}

// How an entry shows the link it is: with its contents and, when found,
// its target's mode. An operand that links to a directory in a short
// layout is shown as that directory, with its status, and unless -d is on
// by its resolved target as name, the name as typed as link target.
// (Operands are looked up from the current directory, so they have one.)
static void show_link(const link_answer& link, bool is_operand, entry_fields* fields,
                      file_status* status) {
  fields->link_target = link.contents;
  if (!link.target_found) return;
  fields->target_ok = target_found;
  bool as_directory =
      is_operand && settings.layout != layout_long && S_ISDIR(link.target.st_mode);
  if (!as_directory) {
    fields->target_mode = link.target.st_mode;
    return;
  }
  copy_status(status, link.target);
  if (!settings.dirs_as_files) {
    fields->link_target = fields->name;
    fields->name = link.resolved;
  }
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
// Recursion needs to know which members are directories: a member whose
// type its entry does not give is looked up. One whose entry says
// directory is not, as its identity is read from the descriptor it is
// opened as. A directory that cannot be searched has every member looked
// up, as each lookup's failure is to be reported.
bool entry_needs_lookup(file_kind kind, bool is_operand) {
  if (is_operand || settings.need_status) return true;
  bool shown_by_kind = kind != kind_unknown && kind != kind_regular && kind != kind_symlink;
  if (settings.need_kind && !shown_by_kind) return true;
  if (!settings.recursive) return false;
  return kind == kind_unknown || !table.members_searchable;
}

int entry_lookup_flags() { return settings.dereference ? 0 : AT_SYMLINK_NOFOLLOW; }

// An entry to add, as add_entry's callers give it.
struct entry_request {
  const char* name;    // relative to parent; an operand as typed
  file_kind kind;      // as its directory entry gives it
  bool is_operand;
  const char* parent;  // "" for operands
  int parent_fd;       // an open descriptor of parent, or AT_FDCWD (always for operands)
};

// Where an entry's lookups are made: by its name relative to its
// directory's descriptor, or by its path from the current directory.
struct entry_place {
  int dir_fd;
  const char* name_at;
  const char* path;  // null until a diagnostic or a link needs it
};

static entry_place place_of(const entry_request& entry) {
  if (entry.parent_fd != AT_FDCWD && entry.name[0] != '/')
    return {entry.parent_fd, entry.name, nullptr};
  const char* path = entry_path(entry.name, entry.parent);
  return {AT_FDCWD, path, path};
}

static const char* path_of(entry_place* place, const entry_request& entry) {
  if (!place->path) place->path = entry_path(entry.name, entry.parent);
  return place->path;
}

// The lookup add_entry makes itself, its status found in room.
static status_lookup look_up_status(const entry_place& place, struct stat* room) {
  bool found = fstatat(place.dir_fd, place.name_at, room, entry_lookup_flags()) == 0;
  return {room, found ? 0 : errno};
}

// Stores an entry that was looked up: its kind from its status, the
// columns widened to it. Returns its block count.
static uint64_t store_looked_up(entry_fields* fields, const file_status& status,
                                bool is_operand) {
  fields->status = &status;
  fields->kind = kind_of_mode(status.mode, is_operand);
  uint64_t blocks = shown_blocks(status);
  if (settings.show_blocks) widen_block_column(blocks);
  if (settings.full_owner_names) widen_owner_columns(status);
  table.entries[table.count++] = make_entry(*fields);
  return blocks;
}

// Stores an entry that is a link whose contents the listing shows or
// follows. A link that cannot be read is reported and stored without them.
static added_entry store_link(const entry_request& entry, entry_place* place,
                              entry_fields* fields, file_status* status, bool leave_target) {
  link_answer link = follow_link({.dir_fd = place->dir_fd,
                                  .name_at = place->name_at,
                                  .path = path_of(place, entry),
                                  .examine_target = link_target_examined(entry.is_operand),
                                  .leave_target = leave_target});
  if (link.error_number != 0)
    report_file_error(place->path, link.error_number);
  else
    show_link(link, entry.is_operand, fields, status);
  return {store_looked_up(fields, *status, entry.is_operand), link.target_left};
}

// Adds the entry, its status looked up here unless the lookup was made
// ahead (ahead is then given). An entry looked up ahead comes from the
// ring's queue, which examines a member link's target itself: that is
// left to it.
static added_entry add_entry_with(const entry_request& entry, const status_lookup* ahead) {
  if (table.count == table.capacity) grow_table();
  entry_fields fields = {entry.name, entry.kind, nullptr, nullptr, 0, target_lost};
  if (!entry_needs_lookup(entry.kind, entry.is_operand)) {
    table.entries[table.count++] = make_entry(fields);
    return {0, false};
  }
  entry_place place = place_of(entry);
  struct stat room;
  status_lookup lookup = ahead ? *ahead : look_up_status(place, &room);
  if (lookup.error_number != 0) {
    report_file_error(path_of(&place, entry), lookup.error_number);
    return {0, false};
  }
  file_status status;
  copy_status(&status, *lookup.status);
  if (S_ISLNK(status.mode) && link_target_wanted(entry.is_operand))
    return store_link(entry, &place, &fields, &status, ahead != nullptr);
  return {store_looked_up(&fields, status, entry.is_operand), false};
}

// Members of an open directory are looked up relative to its descriptor,
// which spares the kernel a walk of the whole path for each of them; the
// joined path is built only for diagnostics and link resolution.
uint64_t add_entry(const char* name, file_kind kind, bool is_operand, const char* parent,
                   int parent_fd) {
  return add_entry_with({name, kind, is_operand, parent, parent_fd}, nullptr).blocks;
}

added_entry add_looked_up_entry(const char* name, file_kind kind, bool is_operand,
                                const char* parent, int parent_fd, const status_lookup& lookup) {
  return add_entry_with({name, kind, is_operand, parent, parent_fd}, &lookup);
}
