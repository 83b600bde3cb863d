#include "support/weight_table.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/collation_key.h"
#include "support/utf8.h"

namespace {

// The characters held, each at a slot: those of one or two bytes in UTF-8
// first (the pairs of Latin ones kept apart), then CJK and kana, then the
// full-width forms.
constexpr unsigned latin_end = 0x250;
constexpr unsigned short_end = 0x800;
constexpr unsigned cjk_first = 0x3000, cjk_end = 0xA000;
constexpr unsigned wide_first = 0xFF00, wide_end = 0xFFF0;
constexpr unsigned cjk_slot = short_end;
constexpr unsigned wide_slot = cjk_slot + (cjk_end - cjk_first);
constexpr unsigned slot_count = wide_slot + (wide_end - wide_first);
constexpr unsigned no_slot = slot_count;

// Longest primary weight of one character the table holds; a character
// with a longer one is left to the transform.
constexpr size_t weight_limit = 6;

enum weight_state : uint8_t { not_weighed = 0, weighed = 1, unweighable = 2 };
// What is known of a pair of neighbours.
enum pair_state : uint8_t { not_checked = 0, adds_up = 1, does_not_add_up = 2 };

struct weight_table {
  std::string locale;  // the LC_COLLATE the table holds
  bool usable = false;
  bool utf8 = false;
  uint8_t state[slot_count];
  uint8_t length[slot_count];
  // Each weight padded to eight bytes, so that it is copied as one word.
  unsigned char bytes[slot_count][8];
  // Pairs of Latin characters, two bits each; the others by hashing, as
  // (first slot << 15 | second slot) with the state in the top two bits,
  // 0 for a free place.
  uint8_t latin_pairs[latin_end * latin_end / 4];
  std::vector<uint32_t> other_pairs;
  unsigned other_pairs_shift = 0;  // 32 less the bits of a place
  size_t other_pair_count = 0;
};

weight_table table;

// The arrays start out zero, as a program's static data does; they are
// cleared only for a second locale, so that a run touches only the pages
// of the characters it meets.
void start_table(const char* locale) {
  if (!table.locale.empty()) {
    memset(table.state, not_weighed, sizeof table.state);
    memset(table.latin_pairs, not_checked, sizeof table.latin_pairs);
  }
  table.locale = locale;
  table.utf8 = locale_is_utf8();
  table.other_pairs.assign(1024, 0);
  table.other_pairs_shift = 32 - 10;
  table.other_pair_count = 0;
}

unsigned character_of_slot(unsigned slot) {
  if (slot < cjk_slot) return slot;
  if (slot < wide_slot) return cjk_first + (slot - cjk_slot);
  return wide_first + (slot - wide_slot);
}

// A character as the locale's text (UTF-8 beyond ASCII).
void encode(unsigned c, std::string& text) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The primary weights of one character alone, without the level end.
void weigh(unsigned slot) {
  std::string text;
  encode(character_of_slot(slot), text);
  unsigned char prefix[weight_limit + 2];
  size_t length = primary_prefix(text.c_str(), prefix, sizeof prefix);
  bool fits = length > 0 && prefix[length - 1] == collation_level_end && length - 1 <= weight_limit;
  table.state[slot] = fits ? weighed : unweighable;
  table.length[slot] = static_cast<uint8_t>(fits ? length - 1 : 0);
  if (fits) memcpy(table.bytes[slot], prefix, length - 1);
}

// The slot of the character at text, its bytes counted in size; no_slot
// for one the table does not hold.
unsigned slot_at(const unsigned char* text, size_t* size) {
  *size = 1;
  if (text[0] < 0x80) return text[0];
  // The text ends in a NUL, which continues no character, so nothing past
  // it is read.
  wchar_t wide;
  size_t length = table.utf8 ? decode_plain_utf8(reinterpret_cast<const char*>(text), 4, &wide) : 0;
  if (length == 0) return no_slot;
  *size = length;
  auto c = static_cast<unsigned>(wide);
  if (c < short_end) return c;
  if (c >= cjk_first && c < cjk_end) return cjk_slot + (c - cjk_first);
  if (c >= wide_first && c < wide_end) return wide_slot + (c - wide_first);
  return no_slot;
}

// The most bytes of a text checked by one transform, and the most weights
// those bytes may have.
constexpr size_t whole_text_limit = 256;
constexpr size_t whole_weight_limit = 504;

// Whether the first read bytes of text, whose characters are all held
// and weighed, transform to their characters' weights one after another.
bool adds_up_whole(const unsigned char* bytes, size_t read) {
  if (read >= whole_text_limit) return false;
  unsigned char weights[whole_weight_limit + 8];
  size_t length = 0;
  for (size_t i = 0, size; i < read; i += size) {
    if (length > whole_weight_limit) return false;
    unsigned slot = slot_at(bytes + i, &size);
    memcpy(weights + length, table.bytes[slot], 8);
    length += table.length[slot];
  }
  if (length > whole_weight_limit) return false;
  char beginning[whole_text_limit];
  memcpy(beginning, bytes, read);
  beginning[read] = '\0';
  unsigned char transform[whole_weight_limit + 1];
  size_t transformed = primary_prefix(beginning, transform, length + 1);
  return transformed == length + 1 && memcmp(transform, weights, length) == 0 &&
         transform[length] == collation_level_end;
}

// Whether the pair's primary weights are those of its two characters one
// after the other.
bool check_pair(unsigned first, unsigned second) {
  std::string text;
  encode(character_of_slot(first), text);
  encode(character_of_slot(second), text);
  return adds_up_whole(reinterpret_cast<const unsigned char*>(text.c_str()), text.size());
}

pair_state checked(unsigned first, unsigned second) {
  return check_pair(first, second) ? adds_up : does_not_add_up;
}

bool is_latin_pair(unsigned first, unsigned second) {
  return first < latin_end && second < latin_end;
}

inline __attribute__((always_inline)) pair_state known_latin_pair(unsigned first,
                                                                   unsigned second) {
  size_t pair = first * latin_end + second;
  return static_cast<pair_state>((table.latin_pairs[pair / 4] >> (2 * (pair % 4))) & 3);
}

void record_latin_pair(unsigned first, unsigned second, pair_state known) {
  size_t pair = first * latin_end + second;
  table.latin_pairs[pair / 4] =
      static_cast<uint8_t>(table.latin_pairs[pair / 4] | (known << (2 * (pair % 4))));
}

// The place of a pair among the other pairs, or the free place it takes.
// The top bits of the product spread keys that differ only high up, as
// pairs with the same second character do.
uint32_t* other_place(uint32_t key) {
  size_t mask = table.other_pairs.size() - 1;
  size_t place = (key * 0x9E3779B1u) >> table.other_pairs_shift;
  while (table.other_pairs[place] != 0 && (table.other_pairs[place] & 0x3FFFFFFFu) != key)
    place = (place + 1) & mask;
  return &table.other_pairs[place];
}

// Keeps the hash table at most half full.
void grow_other_pairs() {
  std::vector<uint32_t> old;
  old.swap(table.other_pairs);
  table.other_pairs.assign(old.size() * 2, 0);
  table.other_pairs_shift--;
  for (uint32_t entry : old)
    if (entry != 0) *other_place(entry & 0x3FFFFFFFu) = entry;
}

// Pairs kept by hashing at most: names of random characters of a large
// script would otherwise make the table grow with every new pair; past
// this, a pair not yet checked sends its text to the transform.
constexpr size_t other_pair_limit = 65536;

uint32_t other_pair_key(unsigned first, unsigned second) { return (first << 15) | second; }

pair_state known_other_pair(unsigned first, unsigned second) {
  return static_cast<pair_state>(*other_place(other_pair_key(first, second)) >> 30);
}

bool other_pairs_full() { return table.other_pair_count == other_pair_limit; }

void record_other_pair(unsigned first, unsigned second, pair_state known) {
  if (other_pairs_full()) return;
  if (2 * (table.other_pair_count + 1) > table.other_pairs.size()) grow_other_pairs();
  uint32_t key = other_pair_key(first, second);
  uint32_t* place = other_place(key);
  if (*place != 0) return;
  *place = key | (uint32_t{known} << 30);
  table.other_pair_count++;
}

// Inlined for the Latin pairs, the common ones, which need only a load.
inline __attribute__((always_inline)) pair_state known_pair(unsigned first, unsigned second) {
  return is_latin_pair(first, second) ? known_latin_pair(first, second)
                                      : known_other_pair(first, second);
}

void record_pair(unsigned first, unsigned second, pair_state known) {
  if (is_latin_pair(first, second))
    record_latin_pair(first, second, known);
  else
    record_other_pair(first, second, known);
}

// Past the limit of the other pairs, one not yet known is not checked,
// and its text goes to the transform.
pair_state learn_pair(unsigned first, unsigned second) {
  if (!is_latin_pair(first, second) && other_pairs_full()) return does_not_add_up;
  pair_state known = checked(first, second);
  record_pair(first, second, known);
  return known;
}

// Whether every byte of text may belong to a character the table holds:
// a quick look before anything is learnt from it, the exact test being
// slot_at's. Outside UTF-8 only ASCII is held.
bool may_hold_all(const unsigned char* bytes) {
  for (size_t i = 0; bytes[i] != '\0'; i++) {
    unsigned char byte = bytes[i];
    if (byte < 0x80) continue;
    if (!table.utf8) return false;
    bool held = byte <= 0xBF || (byte >= 0xC2 && byte <= 0xDF) || (byte >= 0xE3 && byte <= 0xE9) ||
                byte == 0xEF;
    if (!held) return false;
  }
  return true;
}

// Whether the table may learn from a text whose characters before rest are
// all known: looks at rest once, and says so again after.
bool may_learn_from(const unsigned char* rest, bool* learning) {
  if (!*learning) *learning = may_hold_all(rest);
  return *learning;
}

// Characters past the one that fills the prefix whose pairs are still
// checked. glibc's contractions of the characters held are at most four
// long, so one that begins inside the prefix ends within three more, and
// the pair it holds that is a contraction itself is among those checked.
constexpr int contraction_reach = 3;

// The pairs of a text not yet known, checked once the text is read.
constexpr int pending_limit = 32;
struct pending_pairs {
  unsigned first[pending_limit];
  unsigned second[pending_limit];
  int count = 0;
};

// Whether every pending pair adds up, each learnt. Several are checked by
// one transform of the bytes of the text read: glibc's transform takes the
// longest collating element at each character, so a pair that were a
// contraction would change it. Only where that fails is each pair checked
// on its own, to learn which.
bool settle(const unsigned char* bytes, size_t read, const pending_pairs& pending) {
  if (pending.count > 1 && adds_up_whole(bytes, read)) {
    for (int k = 0; k < pending.count; k++)
      record_pair(pending.first[k], pending.second[k], adds_up);
    return true;
  }
  bool all = true;
  for (int k = 0; k < pending.count; k++)
    all = learn_pair(pending.first[k], pending.second[k]) == adds_up && all;
  return all;
}

// Takes the character at text into a prefix: its slot, once it is weighed
// and its pair with the one before adds up or waits among the pending;
// no_slot where the table cannot serve the text.
inline __attribute__((always_inline)) unsigned take_character(const unsigned char* text,
                                                              size_t* size, unsigned previous,
                                                              bool* learning,
                                                              pending_pairs* pending) {
  unsigned slot = text[0];
  // Its own size, so that only the call for characters past ASCII keeps
  // it in memory.
  size_t own_size = 1;
  if (slot >= 0x80 && (slot = slot_at(text, &own_size)) == no_slot) return no_slot;
  *size = own_size;
  if (table.state[slot] != weighed) {
    if (table.state[slot] != not_weighed || !may_learn_from(text, learning)) return no_slot;
    weigh(slot);
    if (table.state[slot] != weighed) return no_slot;
  }
  if (previous == no_slot) return slot;
  pair_state known = known_pair(previous, slot);
  if (known == adds_up) return slot;
  if (known == does_not_add_up || !may_learn_from(text, learning)) return no_slot;
  if (pending->count < pending_limit) {
    pending->first[pending->count] = previous;
    pending->second[pending->count++] = slot;
    return slot;
  }
  return learn_pair(previous, slot) == adds_up ? slot : no_slot;
}

}  // namespace

void prepare_weight_table() {
  const char* locale = setlocale(LC_COLLATE, nullptr);
  table.usable = locale != nullptr;
  if (locale && table.locale != locale) start_table(locale);
}

// The transform begins with the characters' weights one after another and
// the level end; its first capacity bytes are the prefix. Each weight is
// checked and copied as the text is read, in whole words into a buffer
// with room past the capacity; the text is read only until the prefix is
// full and no contraction could reach back into it. Where the text holds
// a character or pair not yet known, the rest of it is looked at first:
// a text with a byte of a character the table does not hold teaches it
// nothing. Pairs not yet known wait until the text is read. Picking up at
// a mark is sound because the characters before it are those of a text
// already read whole: every pair among them adds up, and the pair that
// joins them to the rest is checked here with the others.
bool table_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length, weight_mark from) {
  unsigned char built[256];
  if (!table.usable || capacity > sizeof built - 8 || from.weights > capacity) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  bool learning = false;
  pending_pairs pending;
  unsigned previous = from.bytes > 0 ? from.last : no_slot;
  size_t used = from.weights;
  size_t i = from.bytes, size;
  for (; used < capacity && bytes[i] != '\0'; i += size) {
    unsigned slot = take_character(bytes + i, &size, previous, &learning, &pending);
    if (slot == no_slot) return false;
    memcpy(built + used, table.bytes[slot], 8);
    used += table.length[slot];
    previous = slot;
  }
  for (int reach = 0; reach < contraction_reach && bytes[i] != '\0'; reach++, i += size) {
    previous = take_character(bytes + i, &size, previous, &learning, &pending);
    if (previous == no_slot) return false;
  }
  if (pending.count > 0 && !settle(bytes, i, pending)) return false;
  if (used < capacity) built[used++] = collation_level_end;
  *length = used < capacity ? used : capacity;
  memcpy(prefix + from.weights, built + from.weights, *length - from.weights);
  return true;
}

weight_mark table_weight_mark(const char* text, weight_mark from, size_t weights) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  weight_mark mark = from;
  size_t used = from.weights;
  for (size_t i = from.bytes, size; bytes[i] != '\0'; i += size) {
    unsigned slot = slot_at(bytes + i, &size);
    used += table.length[slot];
    if (used > weights) break;
    mark = {static_cast<uint32_t>(i + size), static_cast<uint32_t>(used), slot};
  }
  return mark;
}
