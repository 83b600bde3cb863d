// PLACEHOLDER until the unit is built: just enough to link and run.
#include "entries/directory.h"
#include "driver/settings.h"
#include "entries/entry_table.h"
#include "support/alloc.h"
#include <cstring>
void list_directory(const char*, const char*) {}
void split_out_directories(const char* parent, bool) {
  for (int i = table.count - 1; i >= 0; i--) if (table.entries[i].kind == kind_arg_directory) push_pending_directory(table.entries[i].name, table.entries[i].link_target);
  int kept = 0; for (int i = 0; i < table.count; i++) if (table.entries[i].kind != kind_arg_directory) table.entries[kept++] = table.entries[i];
  table.count = kept; (void)parent;
}
void push_skip_pattern(const char*) {}
bool entry_is_listed(const struct dirent64*) { return true; }
bool names_dot_or_dotdot(const char*) { return false; }
char* join_path(const char*, const char* n) { return dup_or_die(n); }
