#include "support/collation_key.h"

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"
#include "support/collation_sort.h"

namespace {

// Texts whose transforms tell a locale with collation rules from one
// without: letters of both cases, digits, punctuation, characters past
// ASCII in UTF-8 and in no encoding, and a byte that starts none.
constexpr const char* byte_order_probes[] = {"a", "B", "aB-c.1", "\xc3\xa9t\xc3\xa9",
                                             "\xe6\x97\xa5", "\xff\x80", "Zz ~_"};

// Whether every probe transforms to itself: glibc's transform copies a
// text where the locale has no collation rules, and its strcoll then
// compares bytes (C.UTF-8 is such a locale); a locale with rules
// transforms every probe to weights.
bool transform_copies_texts() {
  for (const char* probe : byte_order_probes) {
    char transform[64];
    size_t length = strxfrm(transform, probe, sizeof transform);
    if (length != strlen(probe) || strcmp(transform, probe) != 0) return false;
  }
  return true;
}

// The answer for the LC_COLLATE named last, so that a recursive listing
// probes once, not once a directory.
struct byte_order_answer {
  char locale[128];
  bool byte_order;
};
byte_order_answer last_answer;

}  // namespace

bool collation_is_byte_order() {
  const char* name = setlocale(LC_COLLATE, nullptr);
  if (!name) return false;
  if (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0) return true;
  if (reference_name_order) return false;
  if (strcmp(name, last_answer.locale) == 0) return last_answer.byte_order;
  bool byte_order = transform_copies_texts();
  if (strlen(name) < sizeof last_answer.locale) {
    strcpy(last_answer.locale, name);
    last_answer.byte_order = byte_order;
  }
  return byte_order;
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
