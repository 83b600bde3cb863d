// Display width of a byte string in the current locale.
#include "support/display_width.h"

#include <cctype>
#include <cstdlib>
#include <cwchar>

namespace {

// Whether flags let a character of this kind count.
bool counts(character_kind kind, int flags) {
  switch (kind) {
    case character_printable: return true;
    case character_unprintable: return flags & width_count_unprintable;
    // A character cut short goes by the same flag as an invalid byte, and its remaining bytes
    // count one column together.
    case character_invalid:
    case character_cut_short: return flags & width_count_invalid;
  }
  return false;
}

int multibyte_width(const char* text, int length, int flags) {
  int count = 0;
  bool counted = walk_characters(text, static_cast<size_t>(length),
                                 [&](const char*, size_t, character_kind kind, int columns) {
                                   // Added before the flags are asked, since a refusal drops the
                                   // sum: with flags 0, "a\x01b" reaches 2, stops there and gives
                                   // -1.
                                   count += columns;
                                   return counts(kind, flags);
                                 });
  return counted ? count : -1;
}

int single_byte_width(const char* text, int length, int flags) {
  // Each byte is one column here and width_count_invalid changes nothing; isprint needs the cast
  // because negative char values are outside its domain.
  if (!(flags & width_count_unprintable))
    for (int i = 0; i < length; i++)
      if (!isprint(static_cast<unsigned char>(text[i]))) return -1;
  return length;
}

}  // namespace

int display_width(const char* text, int length, int flags) {
  // MB_CUR_MAX follows the locale in force at the call.
  return MB_CUR_MAX > 1 ? multibyte_width(text, length, flags)
                        : single_byte_width(text, length, flags);
}
