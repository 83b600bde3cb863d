#include "driver/settings.h"

#include <error.h>
#include <stdio_ext.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "support/alloc.h"
#include "support/messages.h"

listing_settings settings;
int exit_code = 0;
bool print_directory_headers = true;
cached_time cached_now = {INT64_MIN, -1};
pending_directory* directory_stack = nullptr;

void push_pending_directory(const char* path, const char* shown_name, int depth) {
  auto* node = static_cast<pending_directory*>(alloc_or_die(sizeof(pending_directory)));
  node->path = dup_or_die(path);
  node->shown_name = shown_name ? dup_or_die(shown_name) : nullptr;
  node->depth = depth;
  node->next = directory_stack;
  directory_stack = node;
}

pending_directory* pop_pending_directory() {
  pending_directory* node = directory_stack;
  if (node) directory_stack = node->next;
  return node;
}

void free_pending_directory(pending_directory* node) {
  free(node->path);
  free(node->shown_name);
  free(node);
}

// Standard output is always closed here, so that an error found only when
// the last bytes are flushed, or one already flushed during the run, ends
// the process with status 1. A standard output that was closed before the
// start and never written to fails to close with EBADF and is not an error.
void check_stdout_at_exit() {
  bool failed_before = ferror(stdout) != 0;
  bool pending = __fpending(stdout) != 0;
  errno = 0;
  if (fclose(stdout) != 0) {
    if (!failed_before && !pending && errno == EBADF) return;
  } else if (!failed_before) {
    return;
  } else {
    errno = 0;
  }
  error(1, errno, "%s", _("write error"));
}
