#include "support/text_arena.h"

#include <cstring>

#include "support/alloc.h"

// A chunk header; its text room follows it in the same block.
struct arena_chunk {
  arena_chunk* next;
  size_t size;
  size_t used;
};

static char* chunk_room(arena_chunk* chunk) { return reinterpret_cast<char*>(chunk + 1); }

static constexpr size_t standard_chunk_size = 64 * 1024 - sizeof(arena_chunk);

static arena_chunk* new_chunk(size_t size) {
  auto* chunk = static_cast<arena_chunk*>(alloc_or_die(sizeof(arena_chunk) + size));
  chunk->next = nullptr;
  chunk->size = size;
  chunk->used = 0;
  return chunk;
}

// Chunks stay in one list in order of use; after a reset allocation walks
// them again from the first, so a run reuses the memory of its largest
// directory instead of allocating anew for each one.
char* arena_take(text_arena* arena, size_t bytes) {
  if (!arena->current) arena->first = arena->current = new_chunk(standard_chunk_size);
  arena_chunk* chunk = arena->current;
  while (chunk->size - chunk->used < bytes) {
    if (chunk->next && chunk->next->size >= bytes) {
      chunk = chunk->next;
      chunk->used = 0;
      continue;
    }
    arena_chunk* fresh = new_chunk(bytes > standard_chunk_size ? bytes : standard_chunk_size);
    fresh->next = chunk->next;
    chunk->next = fresh;
    chunk = fresh;
  }
  arena->current = chunk;
  char* room = chunk_room(chunk) + chunk->used;
  chunk->used += bytes;
  return room;
}

char* arena_copy(text_arena* arena, const char* text, size_t length) {
  char* copy = arena_take(arena, length + 1);
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void arena_reset(text_arena* arena) {
  if (!arena->first) return;
  arena->first->used = 0;
  arena->current = arena->first;
}
