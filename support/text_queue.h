// Texts held first in, first out in one circular buffer: a queue of
// directory members keeps their names here while their lookups are in
// flight, whatever their length, without an allocation per name.
#pragma once
#include <cstddef>

struct text_queue {
  char* bytes;
  size_t capacity;
  size_t oldest;   // where the oldest text begins
  size_t next;     // where the next text goes
  size_t wrap_at;  // while wrapped: the end of the texts before the wrap
  bool wrapped;    // next lies before oldest, texts from oldest to wrap_at
  int count;
};

// Bytes the buffer starts with: room for the names of a full queue of
// directory members of ordinary length.
inline constexpr size_t text_queue_first_capacity = 64 * 1024;

// A copy of the length bytes of text and a terminator, living until it is
// released; null when the texts held leave no room for it, so the oldest
// must be released first. An empty queue always makes room.
char* text_queue_push(text_queue* queue, const char* text, size_t length);

// Releases the oldest text held.
void text_queue_pop_oldest(text_queue* queue);
