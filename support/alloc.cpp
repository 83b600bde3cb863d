#include "support/alloc.h"

#include <error.h>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/messages.h"

void memory_exhausted() {
  error(1, 0, "%s", _("memory exhausted"));
  abort();  // error() with a nonzero status does not return
}

void* alloc_or_die(size_t size) {
  void* block = malloc(size ? size : 1);
  if (!block) memory_exhausted();
  return block;
}

void* realloc_or_die(void* block, size_t size) {
  void* grown = realloc(block, size ? size : 1);
  if (!grown) memory_exhausted();
  return grown;
}

char* dup_or_die(const char* text) {
  size_t size = strlen(text) + 1;
  return static_cast<char*>(memcpy(alloc_or_die(size), text, size));
}

// The standard containers allocate through these, so they end the process
// the same way instead of throwing.
void* operator new(size_t size) { return alloc_or_die(size); }
void* operator new[](size_t size) { return alloc_or_die(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return alloc_or_die(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return alloc_or_die(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
