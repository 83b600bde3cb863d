#include "support/collation_key.h"

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

bool collation_is_byte_order() {
  const char* name = setlocale(LC_COLLATE, nullptr);
  return name && (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0);
}

// A whole piece is loaded as one word, in the byte order of numbers.
uint64_t packed_piece(const char* bytes, size_t length, size_t skip, int spare_bits) {
  uint64_t piece = 0;
  if (skip + 8 <= length) {
    memcpy(&piece, bytes + skip, 8);
    if constexpr (std::endian::native == std::endian::little) piece = __builtin_bswap64(piece);
  } else {
    for (size_t i = 0; skip + i < length; i++)
      piece |= uint64_t{static_cast<unsigned char>(bytes[skip + i])} << (56 - 8 * i);
  }
  if (spare_bits <= 0) return piece;
  if (spare_bits >= 64) return 0;
  return piece & ~((uint64_t{1} << spare_bits) - 1);
}

// The transform of text, in fixed when it fits (its capacity is 512) and
// otherwise in an allocation of its exact size, which the caller frees.
// Most transforms fit; a longer one is transformed a second time.
static char* transform_of(const char* text, char* fixed, size_t* length) {
  *length = strxfrm(fixed, text, 512);
  if (*length < 512) return fixed;
  auto* transform = static_cast<char*>(alloc_or_die(*length + 1));
  strxfrm(transform, text, *length + 1);
  return transform;
}

size_t primary_prefix(const char* text, unsigned char* prefix, size_t capacity) {
  char fixed[512];
  size_t length;
  char* transform = transform_of(text, fixed, &length);
  size_t count = 0;
  while (count < capacity && count < length) {
    prefix[count] = static_cast<unsigned char>(transform[count]);
    if (prefix[count++] == collation_level_end) break;
  }
  if (transform != fixed) free(transform);
  return count;
}

uint64_t byte_piece(const char* text, size_t skip, int spare_bits) {
  return packed_piece(text, strnlen(text, skip + 8), skip, spare_bits);
}
