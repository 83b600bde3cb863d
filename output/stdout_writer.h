// The one writer of standard output: every byte of a listing goes through
// it, and it alone advances output_offset, the byte count that the zotan
// offsets are taken from. The writes stay in stdio's buffer; their errors
// are found once, at exit (check_stdout_at_exit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Bytes of the listing written so far that the offsets count (never reset).
extern int64_t output_offset;

// Gives standard output its 64 KiB buffer, so that listings reach the
// system in large blocks and nothing flushes per line; called once, before
// anything is written.
void buffer_stdout();

// Writes length bytes to standard output. Most writes are a few bytes
// into a buffer with room: they are copied straight in, as putc does for
// one byte, and only the rest goes through fwrite, whose own checks cost
// more than copying a short name.
inline void put_bytes(const char* bytes, size_t length) {
#ifdef __GLIBC__
  FILE* out = stdout;
  if (static_cast<size_t>(out->_IO_write_end - out->_IO_write_ptr) > length) {
    memcpy(out->_IO_write_ptr, bytes, length);
    out->_IO_write_ptr += length;
    return;
  }
#endif
  fwrite_unlocked(bytes, 1, length, stdout);
}

// Listing text that the offsets count: written, and its byte count added
// to output_offset.
inline void put_counted(const char* bytes, size_t length) {
  put_bytes(bytes, length);
  output_offset += static_cast<int64_t>(length);
}
inline void put_counted(const char* text) { put_counted(text, strlen(text)); }
inline void put_counted(char c) {
  putchar_unlocked(c);
  output_offset += 1;
}

// Text the offsets leave out: color sequences, the zotan trailer, and in
// the short layouts everything but names and marks (columns, padding,
// separators, newlines), since those layouts record no offsets.
inline void put_uncounted(const char* bytes, size_t length) { put_bytes(bytes, length); }
inline void put_uncounted(const char* text) { fputs_unlocked(text, stdout); }
inline void put_uncounted(char c) { putchar_unlocked(c); }
