// A region allocator for the many short texts of one listing (entry names,
// link targets): one allocation per 64 KiB instead of one per text, all
// released together.
#pragma once
#include <cstddef>

struct arena_chunk;

struct text_arena {
  arena_chunk* first;
  arena_chunk* current;
};

// Room for bytes bytes, unaligned, living until the next reset of the arena.
char* arena_take(text_arena* arena, size_t bytes);
// A copy of length bytes of text plus a terminator, living until the next
// reset of the arena.
char* arena_copy(text_arena* arena, const char* text, size_t length);
// Forgets every text; the chunks are kept for reuse.
void arena_reset(text_arena* arena);
