#include "entries/directory_open.h"

#include <error.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "entries/entry_table.h"
#include "support/messages.h"
#include "support/quote.h"

int open_directory_descriptor(const char* path, int depth) {
  bool follow = depth == 0 || settings.dereference;
  int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  return open(path, flags);
}

bool is_queued_directory(const struct stat& status, const queued_identity& expected) {
  return status.st_ino == expected.inode && status.st_dev == expected.device;
}

static void report_replaced(const char* path) {
  error(0, 0, _("%s: not listing directory replaced since it was looked up"),
        quote_for_message(path));
  exit_code = 1;
}

// The lookup and the opening walk the path separately. Where a directory
// was looked up, a link not to be followed shows as ELOOP or ENOTDIR, a
// file as ENOTDIR, a link higher up the path as a directory of another
// identity: each is the same replacement.
DIR* open_queued_directory(const char* path, int depth, const queued_identity* expected,
                           struct stat* status) {
  int fd = open_directory_descriptor(path, depth);
  if (fd < 0) {
    if (expected && (errno == ENOTDIR || errno == ELOOP))
      report_replaced(path);
    else
      report_file_error(path, errno);
    return nullptr;
  }
  if (fstat(fd, status) != 0) {
    report_file_error(path, errno);
    close(fd);
    return nullptr;
  }
  if (expected && !is_queued_directory(*status, *expected)) {
    report_replaced(path);
    close(fd);
    return nullptr;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    report_file_error(path, errno);
    close(fd);
  }
  return dir;
}
