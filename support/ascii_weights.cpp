#include "support/ascii_weights.h"

#include <clocale>
#include <cstring>
#include <string>

#include "support/collation_key.h"

namespace {

// Longest primary weight of one character the table holds; a locale that
// gives one more is not served by it.
constexpr size_t weight_limit = 6;

struct weight_table {
  std::string locale;  // the LC_COLLATE the table was built for
  bool usable = false;
  unsigned char length[128];
  unsigned char bytes[128][weight_limit];
};

weight_table table;

// The primary weights of one character alone, without the level end.
bool weigh_character(unsigned char c) {
  const char text[2] = {static_cast<char>(c), '\0'};
  unsigned char prefix[weight_limit + 2];
  size_t length = primary_prefix(text, prefix, sizeof prefix);
  if (length == 0 || prefix[length - 1] != collation_level_end || length - 1 > weight_limit)
    return false;
  table.length[c] = static_cast<unsigned char>(length - 1);
  memcpy(table.bytes[c], prefix, length - 1);
  return true;
}

// Whether the pair's primary weights are those of its two characters one
// after the other.
bool pair_adds_up(unsigned char first, unsigned char second) {
  const char text[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
  unsigned char prefix[2 * weight_limit + 2];
  size_t length = primary_prefix(text, prefix, sizeof prefix);
  size_t a = table.length[first], b = table.length[second];
  return length == a + b + 1 && memcmp(prefix, table.bytes[first], a) == 0 &&
         memcmp(prefix + a, table.bytes[second], b) == 0 && prefix[a + b] == collation_level_end;
}

bool build_table() {
  for (unsigned c = 1; c < 128; c++)
    if (!weigh_character(static_cast<unsigned char>(c))) return false;
  for (unsigned first = 1; first < 128; first++)
    for (unsigned second = 1; second < 128; second++)
      if (!pair_adds_up(static_cast<unsigned char>(first), static_cast<unsigned char>(second)))
        return false;
  return true;
}

}  // namespace

bool ascii_weights_usable() {
  const char* locale = setlocale(LC_COLLATE, nullptr);
  if (!locale) return false;
  if (table.locale != locale) {
    table.locale = locale;
    table.usable = build_table();
  }
  return table.usable;
}

// The transform begins with the characters' weights one after another and
// the level end; its first capacity bytes are the prefix.
bool ascii_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length) {
  for (const char* p = text; *p; p++)
    if (static_cast<unsigned char>(*p) >= 128) return false;
  size_t used = 0;
  for (const char* p = text; *p && used < capacity; p++) {
    auto c = static_cast<unsigned char>(*p);
    size_t n = table.length[c] < capacity - used ? table.length[c] : capacity - used;
    memcpy(prefix + used, table.bytes[c], n);
    used += n;
  }
  if (used < capacity) prefix[used++] = collation_level_end;
  *length = used;
  return true;
}
