#include "entries/directory_reader.h"

#include <unistd.h>
#include <cerrno>

// The directory stream reads through a duplicate, so that closing it
// leaves the caller's descriptor open.
void start_reading(directory_reader* reader, int fd) {
  reader->fd = fd;
  reader->error = 0;
  int copy = dup(fd);
  reader->dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!reader->dir) {
    reader->error = errno;
    if (copy >= 0) close(copy);
  }
}

const struct dirent64* read_member(directory_reader* reader) {
  if (!reader->dir) return nullptr;
  errno = 0;
  const struct dirent64* member = readdir64(reader->dir);
  if (!member) reader->error = errno;
  return member;
}

void stop_reading(directory_reader* reader) {
  if (reader->dir) closedir(reader->dir);
  reader->dir = nullptr;
}
