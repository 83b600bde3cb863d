// Reading the members of a directory through the descriptor it was opened
// and checked with, in the order the file system gives them, as readdir
// would: without the status and mode lookups of opening a directory
// stream on the descriptor.
#pragma once
#include <dirent.h>
#include <cstddef>

struct directory_reader {
  int fd;          // the caller's: it stays open when the reading ends
  size_t next;     // the offset of the next member in the read buffer
  size_t end;      // the bytes the last read left in it
  bool ended;
  int error;       // why the reading ended early, or 0
};

// Starts reading the directory open as fd, from its beginning.
void start_reading(directory_reader* reader, int fd);

// The next member, valid until the next call; null at the end or when a
// read fails (reader->error then holds the error, after every member read
// before it was handed out).
const struct dirent64* read_member(directory_reader* reader);
