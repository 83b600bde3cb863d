// Standard output captured into a string: for the tests and fuzz targets
// of routines that write through the writer of standard output.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "output/stdout_writer.h"

// Runs action with standard output sent to a file in memory; returns what
// was written, the writer's pending bytes included.
template <typename Action>
std::string captured_stdout(Action action) {
  fflush(stdout);
  flush_stdout_writer();
  int saved = dup(STDOUT_FILENO);
  int capture = memfd_create("captured standard output", MFD_CLOEXEC);
  if (saved < 0 || capture < 0 || dup2(capture, STDOUT_FILENO) < 0) {
    fprintf(stderr, "cannot capture standard output\n");
    abort();
  }
  action();
  flush_stdout_writer();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  char chunk[65536];
  off_t offset = 0;
  for (ssize_t got; (got = pread(capture, chunk, sizeof chunk, offset)) > 0; offset += got)
    text.append(chunk, static_cast<size_t>(got));
  close(capture);
  return text;
}
