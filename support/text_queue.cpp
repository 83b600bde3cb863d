#include "support/text_queue.h"

#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

// The texts lie in one run from oldest to next, or, once a text did not fit
// before the end, in two: oldest to wrap_at, then the start to next. A text
// is never split, so each stays one terminated string in place.
static char* room_for(text_queue* queue, size_t size) {
  if (queue->count == 0) {
    queue->oldest = queue->next = 0;
    queue->wrapped = false;
    if (queue->capacity < size) {
      size_t capacity = queue->capacity ? queue->capacity : text_queue_first_capacity;
      while (capacity < size) capacity *= 2;
      free(queue->bytes);
      queue->bytes = static_cast<char*>(alloc_or_die(capacity));
      queue->capacity = capacity;
    }
  }
  if (queue->wrapped) return queue->oldest - queue->next >= size ? queue->bytes + queue->next : nullptr;
  if (queue->capacity - queue->next >= size) return queue->bytes + queue->next;
  if (queue->oldest < size) return nullptr;
  queue->wrap_at = queue->next;
  queue->wrapped = true;
  queue->next = 0;
  return queue->bytes;
}

char* text_queue_push(text_queue* queue, const char* text, size_t length) {
  char* copy = room_for(queue, length + 1);
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  queue->next += length + 1;
  queue->count++;
  return copy;
}

void text_queue_pop_oldest(text_queue* queue) {
  queue->oldest += strlen(queue->bytes + queue->oldest) + 1;
  queue->count--;
  if (queue->wrapped && queue->oldest == queue->wrap_at) {
    queue->oldest = 0;
    queue->wrapped = false;
  }
}
