#include "support/latin_weights.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <langinfo.h>
#include <string>

#include "support/collation_key.h"

namespace {

// Characters below this are weighed; others need the transform.
constexpr unsigned latin_end = 0x250;
// Longest primary weight of one character the table holds; a character
// with a longer one is left to the transform.
constexpr size_t weight_limit = 6;

enum weight_state : uint8_t { not_weighed = 0, weighed = 1, unweighable = 2 };
// What is known of a pair of neighbours, two bits each.
enum pair_state : uint8_t { not_checked = 0, adds_up = 1, does_not_add_up = 2 };

struct weight_table {
  std::string locale;  // the LC_COLLATE the table holds
  bool usable = false;
  bool utf8 = false;
  uint8_t state[latin_end];
  uint8_t length[latin_end];
  // Each weight padded to eight bytes, so that it is copied as one word.
  unsigned char bytes[latin_end][8];
  uint8_t pairs[latin_end * latin_end / 4];
};

weight_table table;

void start_table(const char* locale) {
  table.locale = locale;
  const char* codeset = nl_langinfo(CODESET);
  table.utf8 = codeset && strcmp(codeset, "UTF-8") == 0;
  memset(table.state, not_weighed, sizeof table.state);
  memset(table.pairs, not_checked, sizeof table.pairs);
}

// Up to two characters as the locale's text.
void encode(unsigned c, std::string& text) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The primary weights of one character alone, without the level end.
bool weigh(unsigned c) {
  if (table.state[c] == not_weighed) {
    std::string text;
    encode(c, text);
    unsigned char prefix[weight_limit + 2];
    size_t length = primary_prefix(text.c_str(), prefix, sizeof prefix);
    bool fits = length > 0 && prefix[length - 1] == collation_level_end && length - 1 <= weight_limit;
    table.state[c] = fits ? weighed : unweighable;
    table.length[c] = static_cast<uint8_t>(fits ? length - 1 : 0);
    if (fits) memcpy(table.bytes[c], prefix, length - 1);
  }
  return table.state[c] == weighed;
}

// Whether the pair's primary weights are those of its two characters one
// after the other.
bool check_pair(unsigned first, unsigned second) {
  std::string text;
  encode(first, text);
  encode(second, text);
  unsigned char prefix[2 * weight_limit + 2];
  size_t length = primary_prefix(text.c_str(), prefix, sizeof prefix);
  size_t a = table.length[first], b = table.length[second];
  return length == a + b + 1 && memcmp(prefix, table.bytes[first], a) == 0 &&
         memcmp(prefix + a, table.bytes[second], b) == 0 && prefix[a + b] == collation_level_end;
}

bool pair_adds_up(unsigned first, unsigned second) {
  size_t pair = first * latin_end + second;
  unsigned shift = 2 * (pair % 4);
  auto known = static_cast<pair_state>((table.pairs[pair / 4] >> shift) & 3);
  if (known == not_checked) {
    known = check_pair(first, second) ? adds_up : does_not_add_up;
    table.pairs[pair / 4] = static_cast<uint8_t>(table.pairs[pair / 4] | (known << shift));
  }
  return known == adds_up;
}

// The character at text, its bytes counted in size; latin_end for one the
// table does not serve.
unsigned character_at(const unsigned char* text, size_t* size) {
  *size = 1;
  if (text[0] < 0x80) return text[0];
  if (!table.utf8 || text[0] < 0xC2 || text[0] > 0xC9 || (text[1] & 0xC0) != 0x80) return latin_end;
  *size = 2;
  unsigned c = ((text[0] & 0x1Fu) << 6) | (text[1] & 0x3Fu);
  return c < latin_end ? c : latin_end;
}

}  // namespace

void prepare_latin_weights() {
  const char* locale = setlocale(LC_COLLATE, nullptr);
  table.usable = locale != nullptr;
  if (locale && table.locale != locale) start_table(locale);
}

// The transform begins with the characters' weights one after another and
// the level end; its first capacity bytes are the prefix. Each weight is
// checked and copied as the text is read, in whole words into a buffer
// with room past the capacity.
bool latin_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length) {
  unsigned char built[256];
  if (!table.usable || capacity > sizeof built - 8) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  unsigned previous = latin_end;
  size_t used = 0;
  for (size_t i = 0, size; bytes[i] != '\0'; i += size) {
    unsigned c = character_at(bytes + i, &size);
    if (c == latin_end || !weigh(c)) return false;
    if (previous != latin_end && !pair_adds_up(previous, c)) return false;
    if (used < capacity) {
      memcpy(built + used, table.bytes[c], 8);
      used += table.length[c];
    }
    previous = c;
  }
  if (used < capacity) built[used++] = collation_level_end;
  *length = used < capacity ? used : capacity;
  memcpy(prefix, built, *length);
  return true;
}
