// Reading the members of a directory through the descriptor it was opened
// and checked with, in the order the file system gives them.
#pragma once
#include <dirent.h>

struct directory_reader {
  int fd;     // the caller's: it stays open when the reading ends
  DIR* dir;
  int error;  // why the reading ended early, or 0
};

// Starts reading the directory open as fd.
void start_reading(directory_reader* reader, int fd);

// The next member, valid until the next call; null at the end or when a
// read fails (reader->error then holds the error, after every member read
// before it was handed out).
const struct dirent64* read_member(directory_reader* reader);

// Ends the reading; the descriptor stays open.
void stop_reading(directory_reader* reader);
