#include "entries/directory.h"

#include <error.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

struct directory_identity {
  dev_t device;
  ino_t inode;
};

// Identities of the directories being listed, indexed by depth: while a
// directory of depth d is listed, entries 0 to d-1 are its ancestors,
// because the traversal finishes a directory's subtree before it takes
// any directory of the same or a smaller depth.
std::vector<directory_identity> listed_chain;

// Records the open directory (its status given) as the one listed at
// depth. Returns false, after reporting, when it is one of its own
// ancestors (a link or bind mount leading back up the tree).
bool enter_directory(const struct stat& status, const char* path, int depth) {
  size_t ancestors = static_cast<size_t>(depth);
  if (listed_chain.size() > ancestors) listed_chain.resize(ancestors);
  for (const directory_identity& ancestor : listed_chain) {
    if (ancestor.device == status.st_dev && ancestor.inode == status.st_ino) {
      error(0, 0, _("%s: not listing already-listed directory"), quote_for_message(path));
      exit_code = 1;
      return false;
    }
  }
  listed_chain.push_back({status.st_dev, status.st_ino});
  return true;
}

void queue_directories(const char* parent, bool skip_dots, int depth) {
  for (int i = table.count - 1; i >= 0; i--) {
    const file_entry& entry = table.entries[i];
    file_kind kind = entry_kind(entry);
    if (kind != kind_directory && kind != kind_arg_directory) continue;
    if (skip_dots && names_dot_or_dotdot(entry.name)) continue;
    file_status status = entry_status(entry);
    queued_identity identity = {status.ino, status.device};
    if (entry.name[0] == '/' || parent[0] == '\0') {
      push_pending_directory(entry.name, entry_link_target(entry), depth, &identity);
    } else {
      char* path = join_path(parent, entry.name);
      push_pending_directory(path, entry_link_target(entry), depth, &identity);
      free(path);
    }
  }
  // Entry names live in the table's arena, so leaving entries need no free.
  int kept = 0;
  for (int i = 0; i < table.count; i++)
    if (entry_kind(table.entries[i]) != kind_arg_directory) table.entries[kept++] = table.entries[i];
  table.count = kept;
}

}  // namespace

// Members are looked up relative to the open directory's descriptor; the
// table is cleared only once the directory is open and known not to loop,
// so a directory that cannot be listed leaves no trace in the output.
void list_directory(const char* path, const char* shown_name, int depth,
                    const queued_identity* identity) {
  struct stat status;
  DIR* dir = open_queued_directory(path, depth, identity, &status);
  if (!dir) return;
  if (!enter_directory(status, path, depth)) {
    closedir(dir);
    return;
  }
  clear_entries();
  uint64_t block_sum = add_directory_members(dir, path, status.st_dev);
  if (closedir(dir) != 0) report_file_error(path, errno);

  sort_entries();
  if (settings.recursive) queue_directories(path, true, depth + 1);
  if (settings.recursive || print_directory_headers)
    print_directory_header(shown_name ? shown_name : path);
  if (settings.layout == layout_long || settings.show_blocks) print_total_line(block_sum);
  if (table.count > 0) print_entries();
  if (directory_stack) print_blank_line();
}

// Regular files and links arrive as kind_unknown, so that add_entry looks
// them up whenever kinds matter.
file_kind kind_of_directory_type(unsigned char type) {
  switch (type) {
    case DT_FIFO: return kind_fifo;
    case DT_CHR: return kind_char_device;
    case DT_DIR: return kind_directory;
    case DT_BLK: return kind_block_device;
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
