#include "support/collation_key.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

bool collation_is_byte_order() {
  const char* name = setlocale(LC_COLLATE, nullptr);
  return name && (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0);
}

// A transform has no NUL inside it, so where one of two transforms ends
// first its prefix carries a 0 byte there and compares lower, as strcmp
// of the whole transforms would. Most transforms fit the stack buffer;
// a longer one is transformed again into a buffer of its exact size.
uint64_t collation_prefix(const char* text, int spare_bits) {
  char fixed[512];
  char* transform = fixed;
  size_t length = strxfrm(fixed, text, sizeof fixed);
  if (length >= sizeof fixed) {
    transform = static_cast<char*>(alloc_or_die(length + 1));
    strxfrm(transform, text, length + 1);
  }
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; i++) {
    uint64_t byte = i < length ? static_cast<unsigned char>(transform[i]) : 0;
    prefix |= byte << (56 - 8 * i);
  }
  if (transform != fixed) free(transform);
  if (spare_bits <= 0) return prefix;
  if (spare_bits >= 64) return 0;
  return prefix & ~((uint64_t{1} << spare_bits) - 1);
}
