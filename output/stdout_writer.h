// The one writer of standard output: every byte tarv writes there goes
// through it, and it alone advances output_offset, the byte count that the
// zotan offsets are taken from. It keeps its own 64 KiB buffer and hands it
// to write(2) when it is full, before each diagnostic and at exit; a failed
// write is remembered and reported once, at exit (check_stdout_at_exit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Bytes of the listing written so far that the offsets count (never reset).
extern int64_t output_offset;

// The bytes put but not yet written, and what the writes found. Kept in
// the open so that the short puts below are inlined copies.
struct stdout_buffer {
  static constexpr size_t capacity = 64 * 1024;
  char* next;  // where the next byte put goes
  char* end;   // the end of the buffer, capacity bytes past its start
  bool write_failed;  // a write failed; its bytes are lost
  int write_error;    // errno of the last write that failed
};
extern stdout_buffer pending_output;

// Makes every diagnostic of glibc's error() write the pending output first
// (through error_print_progname), so that a terminal or file shared with
// standard error shows each diagnostic after the lines put before it.
// Called once, before anything is put.
void start_stdout_writer();

// Writes the pending bytes to standard output, retrying short and
// interrupted writes, and empties the buffer; false when a write failed
// (the bytes are then lost, and the failure is noted for the exit check).
bool flush_stdout_writer();

// What writing the last pending bytes and closing standard output found:
// whether it is a write error, and the errno to report with it (0: none).
struct stdout_closing {
  bool write_error;
  int error_number;
};

// Flushes and closes standard output. Any write that failed, then or
// before, is a write error, with the errno of the closing when it failed;
// a standard output closed from the start (EBADF) is none as long as
// nothing was ever to be written to it.
stdout_closing close_stdout_writer();

// The slow path of put_bytes: fills the buffer, writes it, writes whole
// buffers' worth of what remains directly and keeps the rest. When a write
// fails, the rest of these bytes is dropped with the buffer.
void put_bytes_past_buffer(const char* bytes, size_t length);

// Writes length bytes to standard output: copied into the buffer while
// they fit, which is nearly always.
inline void put_bytes(const char* bytes, size_t length) {
  stdout_buffer& out = pending_output;
  if (length <= static_cast<size_t>(out.end - out.next)) {
    memcpy(out.next, bytes, length);
    out.next += length;
    return;
  }
  put_bytes_past_buffer(bytes, length);
}

inline void put_byte(char c) {
  stdout_buffer& out = pending_output;
  if (out.next < out.end) {
    *out.next++ = c;
    return;
  }
  put_bytes_past_buffer(&c, 1);
}

// Listing text that the offsets count: written, and its byte count added
// to output_offset.
inline void put_counted(const char* bytes, size_t length) {
  put_bytes(bytes, length);
  output_offset += static_cast<int64_t>(length);
}
inline void put_counted(const char* text) { put_counted(text, strlen(text)); }
inline void put_counted(char c) {
  put_byte(c);
  output_offset += 1;
}

// Text the offsets leave out: color sequences, the zotan trailer, and in
// the short layouts everything but names and marks (columns, padding,
// separators, newlines), since those layouts record no offsets.
inline void put_uncounted(const char* bytes, size_t length) { put_bytes(bytes, length); }
inline void put_uncounted(const char* text) { put_bytes(text, strlen(text)); }
inline void put_uncounted(char c) { put_byte(c); }

// Text made by a printf format (the help and version texts, whose
// translated formats may place their arguments anywhere), uncounted.
void put_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
