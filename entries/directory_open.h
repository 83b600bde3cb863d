// Opening a directory taken off the pending stack, so that what is listed
// is the directory that was looked up when it was queued, even when
// someone who can write in the tree swaps it (or a directory on its path)
// for a symbolic link in between.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include "driver/settings.h"

// Opens the directory at path and stores its status in *status. The last
// component is followed when it is a link only for operands (depth 0) and
// under -L; when expected is given, a directory other than the one
// expected is not opened. Every failure is reported (exit_code 1) and
// gives null.
DIR* open_queued_directory(const char* path, int depth, const queued_identity* expected,
                           struct stat* status);

// Opens the directory at path for reading as open_queued_directory does,
// without reporting: a descriptor, or -1 with errno set (ELOOP when the
// last component is a link that is not to be followed).
int open_directory_descriptor(const char* path, int depth);

// Whether status describes the directory that expected identifies.
bool is_queued_directory(const struct stat& status, const queued_identity& expected);
