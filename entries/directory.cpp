#include "entries/directory.h"

#include <error.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "entries/batch_lookup.h"
#include "entries/directory_open.h"
#include "entries/entry_table.h"
#include "entries/sort.h"
#include "output/columns.h"
#include "output/directory_lines.h"
#include "support/alloc.h"
#include "support/basename.h"
#include "support/messages.h"
#include "support/path_join.h"
#include "support/quote.h"

namespace {

// Returns how many directories were queued.
int queue_directories(const char* parent, bool skip_dots, int depth) {
  int queued = 0;
  for (int i = table.count - 1; i >= 0; i--) {
    const file_entry& entry = table.entries[i];
    file_kind kind = entry_kind(entry);
    if (kind != kind_directory && kind != kind_arg_directory) continue;
    if (skip_dots && names_dot_or_dotdot(entry.name)) continue;
    file_status status = entry_status(entry);
    queued_identity identity = {status.ino, status.device};
    const queued_identity* expected = entry_was_looked_up(entry) ? &identity : nullptr;
    queued++;
    if (entry.name[0] == '/' || parent[0] == '\0') {
      push_pending_directory(entry.name, entry_link_target(entry), depth, expected);
    } else {
      char* path = join_path(parent, entry.name);
      push_pending_directory(path, entry_link_target(entry), depth, expected);
      free(path);
    }
  }
  // Entry names live in the table's arena, so leaving entries need no free.
  int kept = 0;
  for (int i = 0; i < table.count; i++)
    if (entry_kind(table.entries[i]) != kind_arg_directory) table.entries[kept++] = table.entries[i];
  table.count = kept;
  return queued;
}

}  // namespace

// Members are looked up relative to the open directory's descriptor; the
// table is cleared only once the directory is open and known not to loop,
// so a directory that cannot be listed leaves no trace in the output. The
// descriptor stays open while subdirectories are listed, which open
// relative to it.
void list_directory(const char* path, const char* shown_name, int depth,
                    const queued_identity* identity) {
  struct stat status;
  bool searchable = false;
  int fd = open_queued_directory(path, depth, identity, &status, &searchable);
  if (fd < 0) return;
  if (!enter_directory(status, path, depth)) {
    close(fd);
    return;
  }
  clear_entries();
  table.members_searchable = searchable;
  uint64_t block_sum = add_directory_members(fd, path, status.st_dev);

  sort_entries();
  int subdirectories = settings.recursive ? queue_directories(path, true, depth + 1) : 0;
  leave_directory(fd, path, subdirectories > 0);
  if (settings.recursive || print_directory_headers)
    print_directory_header(shown_name ? shown_name : path);
  if (settings.layout == layout_long || settings.show_blocks) print_total_line(block_sum);
  if (table.count > 0) print_entries();
  if (directory_stack) print_blank_line();
}

file_kind kind_of_directory_type(unsigned char type) {
  switch (type) {
    case DT_FIFO: return kind_fifo;
    case DT_CHR: return kind_char_device;
    case DT_DIR: return kind_directory;
    case DT_BLK: return kind_block_device;
    case DT_REG: return kind_regular;
    case DT_LNK: return kind_symlink;
    case DT_SOCK: return kind_socket;
    default: return kind_unknown;
  }
}

void split_out_directories(const char* parent, bool skip_dots) {
  queue_directories(parent, skip_dots, 0);
}

void push_skip_pattern(const char* pattern) {
  auto* node = static_cast<skip_pattern*>(alloc_or_die(sizeof(skip_pattern)));
  node->glob = pattern;
  node->next = settings.skip_patterns;
  settings.skip_patterns = node;
}

// The patterns come first, so they can hide "." and ".." even with -a.
bool entry_is_listed(const struct dirent64* member) {
  const char* name = member->d_name;
  for (const skip_pattern* pattern = settings.skip_patterns; pattern; pattern = pattern->next)
    if (fnmatch(pattern->glob, name, FNM_PERIOD) == 0) return false;
  if (settings.show_all || name[0] != '.') return true;
  if (!settings.show_hidden) return false;
  return !names_dot_or_dotdot(name);
}

bool names_dot_or_dotdot(const char* path) {
  const char* base = base_name(path);
  return strcmp(base, ".") == 0 || strcmp(base, "..") == 0;
}

char* join_path(const char* parent, const char* name) {
  if (!parent) return dup_or_die(name);
  size_t parent_length = strlen(parent);
  auto* joined = static_cast<char*>(alloc_or_die(parent_length + strlen(name) + 2));
  return join_path_into(joined, parent, parent_length, name);
}
