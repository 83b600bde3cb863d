// Opening a directory taken off the pending stack, so that what is listed
// is the directory that was looked up when it was queued, even when
// someone who can write in the tree swaps it for a symbolic link in
// between; and the chain of directories being listed, whose descriptors
// let a subdirectory be opened by its name alone, so that trees deeper
// than any path the system takes are listed to the bottom.
#pragma once
#include <sys/stat.h>

#include "driver/settings.h"

// Opens the directory at path, depth levels below its operand, stores its
// identity (device and inode) in *status and whether its members can be
// looked up (it is searchable) in *searchable. An operand (depth 0) is opened by its path, a
// subdirectory by its name relative to its parent, the directory entered
// last at depth - 1. The last component is followed when it is a link
// only for operands and under -L; when expected is given, a directory
// other than the one expected is not opened, and a subdirectory queued
// without it (its directory entry said directory) is not opened through
// a link. Every failure is reported (exit_code 1) and gives -1.
int open_queued_directory(const char* path, int depth, const queued_identity* expected,
                          struct stat* status, bool* searchable);

// Records the directory opened at path (its status given) as the one
// listed at depth. Returns false, after reporting, when it is one of its
// own ancestors (a link or bind mount leading back up the tree).
bool enter_directory(const struct stat& status, const char* path, int depth);

// Done with the directory entered last, open as fd at path: with keep
// (it has subdirectories to list) the descriptor stays as the one they
// are opened relative to; otherwise it is closed, a failure reported.
void leave_directory(int fd, const char* path, bool keep);

// Whether status describes the directory that expected identifies.
bool is_queued_directory(const struct stat& status, const queued_identity& expected);

// Descriptors the chain keeps at most, besides the directory being read.
inline constexpr int kept_descriptor_limit = 16;
