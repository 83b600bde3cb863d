#include "driver/settings.h"

#include <error.h>
#include <climits>
#include <cstdlib>

#include "output/stdout_writer.h"
#include "support/alloc.h"
#include "support/messages.h"

listing_settings settings;
int exit_code = 0;
bool print_directory_headers = true;
cached_time cached_now = {INT64_MIN, -1};
pending_directory* directory_stack = nullptr;

void push_pending_directory(const char* path, const char* shown_name, int depth,
                            const queued_identity* identity) {
  auto* node = static_cast<pending_directory*>(alloc_or_die(sizeof(pending_directory)));
  node->path = dup_or_die(path);
  node->shown_name = shown_name ? dup_or_die(shown_name) : nullptr;
  node->depth = depth;
  node->identity_known = identity != nullptr;
  if (identity) node->identity = *identity;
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
// the last bytes are written, or one met during the run, ends the process
// with status 1; the writer tells which (close_stdout_writer).
void check_stdout_at_exit() {
  stdout_closing closing = close_stdout_writer();
  if (closing.write_error) error(1, closing.error_number, "%s", _("write error"));
}
