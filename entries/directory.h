// Reading one directory into the entry table and printing it, recursion
// through the pending-directory stack, and the ignore patterns.
#pragma once
#include <dirent.h>
#include "driver/settings.h"
#include "entries/entry_table.h"

struct skip_pattern {
  const char* glob;  // not owned: an option argument or a literal
  skip_pattern* next;
};

// Lists the directory at path, depth levels below its operand, under a
// header showing shown_name (or path); with recursion, queues its
// subdirectories unless it is one of its own ancestors, which is reported
// instead of listed. With identity given, the directory opened must be the
// one it names (else it is reported, not listed).
void list_directory(const char* path, const char* shown_name, int depth,
                    const queued_identity* identity);

// Queues every directory entry of the table (relative to parent; "" for
// operands) and removes operand directories from it; with skip_dots, "."
// and ".." are left alone.
void split_out_directories(const char* parent, bool skip_dots);

// Adds a pattern (not copied) to the head of the ignore list.
void push_skip_pattern(const char* pattern);

// Whether a directory member passes the ignore patterns and hidden-name rules.
bool entry_is_listed(const struct dirent64* member);

// The kind a member of a directory is added with, from its d_type;
// kind_unknown when the directory entry does not give it.
file_kind kind_of_directory_type(unsigned char type);

// Whether the last component of path is "." or "..".
bool names_dot_or_dotdot(const char* path);

// parent and name joined with exactly one slash where they meet, newly
// allocated (a copy of name when parent is null); the caller frees it.
char* join_path(const char* parent, const char* name);
