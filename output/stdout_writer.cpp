#include "output/stdout_writer.h"

#include <error.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "support/alloc.h"

int64_t output_offset = 0;

static char buffer_bytes[stdout_buffer::capacity];
stdout_buffer pending_output = {buffer_bytes, buffer_bytes + stdout_buffer::capacity, false, 0};

// Writes all length bytes, taking up where a short or interrupted write
// stopped; notes the failure otherwise.
static bool write_fully(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      pending_output.write_failed = true;
      pending_output.write_error = errno;
      return false;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool flush_stdout_writer() {
  size_t length = static_cast<size_t>(pending_output.next - buffer_bytes);
  if (length == 0) return true;
  pending_output.next = buffer_bytes;
  return write_fully(buffer_bytes, length);
}

// error() calls this in place of writing the program's name itself. The
// pending output goes first; errno is kept for the callers that read it
// after the message.
static void flush_then_name_program() {
  int saved_errno = errno;
  flush_stdout_writer();
  errno = saved_errno;
  fprintf(stderr, "%s: ", program_invocation_name);
}

void start_stdout_writer() { error_print_progname = flush_then_name_program; }

// The bytes go out in buffer-sized writes, as many as they fill, so a
// large listing reaches the system in the same blocks however it was put.
void put_bytes_past_buffer(const char* bytes, size_t length) {
  stdout_buffer& out = pending_output;
  size_t room = static_cast<size_t>(out.end - out.next);
  memcpy(out.next, bytes, room);
  out.next += room;
  bytes += room;
  length -= room;
  if (!flush_stdout_writer()) return;
  size_t whole_buffers = length - length % stdout_buffer::capacity;
  if (whole_buffers != 0 && !write_fully(bytes, whole_buffers)) return;
  memcpy(out.next, bytes + whole_buffers, length - whole_buffers);
  out.next += length - whole_buffers;
}

stdout_closing close_stdout_writer() {
  bool failed_before = pending_output.write_failed;
  bool pending = pending_output.next != buffer_bytes;
  bool closing_failed = !flush_stdout_writer();
  int error_number = closing_failed ? pending_output.write_error : 0;
  if (close(STDOUT_FILENO) != 0) {
    closing_failed = true;
    error_number = errno;
  }
  if (!closing_failed) return {failed_before, 0};
  if (!failed_before && !pending && error_number == EBADF) return {false, 0};
  return {true, error_number};
}

void put_formatted(const char* format, ...) {
  va_list arguments, again;
  va_start(arguments, format);
  va_copy(again, arguments);
  char text[1024];
  int length = vsnprintf(text, sizeof text, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
    put_uncounted(text, static_cast<size_t>(length));
  } else if (length >= 0) {
    size_t size = static_cast<size_t>(length) + 1;
    char* long_text = static_cast<char*>(alloc_or_die(size));
    vsnprintf(long_text, size, format, again);
    put_uncounted(long_text, size - 1);
    free(long_text);
  }
  va_end(again);
  va_end(arguments);
}
