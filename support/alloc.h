// Allocation that never returns null: on failure the process ends with
// "memory exhausted" and status 1. Every allocation of the program goes
// through these, including operator new (replaced in alloc.cpp).
#pragma once
#include <cstddef>

// Reports "memory exhausted" and exits with status 1.
[[noreturn]] void memory_exhausted();

// malloc that dies instead of returning null (a size of 0 still yields a block).
void* alloc_or_die(size_t size);

// realloc that dies instead of returning null.
void* realloc_or_die(void* block, size_t size);

// strdup that dies instead of returning null.
char* dup_or_die(const char* text);
