#include "support/weight_table.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>

#include "support/alloc.h"
#include "support/collation_key.h"
#include "support/probing_hash.h"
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

// The most characters of no primary weight in one run that the table
// serves; a longer run sends its text to the transform.
constexpr int run_limit = 30;

// A run of characters of no primary weight with the character before it
// (no_slot at the text's beginning) and, once it closes, the one after.
struct run_of_characters {
  unsigned slots[run_limit + 2];
  int count = 0;
};

// Neighbours the table checks, kept by hashing (linear probing, at most
// half full): the pairs but those of two Latin characters, as (first slot
// << 15 | second slot), and the windows of three or four around
// characters of no primary weight, 15 bits a slot and 0x7FFF for a fourth
// that is not there; the state in the top two bits, 0 for a free place.
constexpr int window_length = 4;

// Parts kept in one set at most: names of random characters of a large
// script would otherwise make the table grow with every new pair; past
// this, a part not yet checked sends its text to the transform.
constexpr size_t part_limit = 65536;

template <typename Key>
struct part_set {
  static constexpr int state_shift = 8 * sizeof(Key) - 2;
  static constexpr Key key_bits = (Key{1} << state_shift) - 1;
  probing_slots<Key> places;

  void clear() { places.reset(1024); }
  // The top bits of the product spread keys that differ only high up.
  static uint64_t hash(Key key) { return (uint64_t{key} * 0x9E3779B97F4A7C15u) >> 40; }
  // The place of a key, or the free place it takes.
  Key* place(Key key) const {
    return places.find(hash(key), [key](Key entry) { return (entry & key_bits) == key; });
  }
  bool full() const { return places.used == part_limit; }
  pair_state known(Key key) const { return static_cast<pair_state>(*place(key) >> state_shift); }
  void record(Key key, pair_state state) {
    if (full()) return;
    places.make_room([](Key entry) { return hash(entry & key_bits); });
    Key* at = place(key);
    if (*at != 0) return;
    places.take(at, key | static_cast<Key>(Key{state} << state_shift));
  }
  // Marks a part kept as not adding up.
  void refuse(Key key) {
    Key* at = place(key);
    if (*at != 0) *at = key | static_cast<Key>(Key{does_not_add_up} << state_shift);
  }
};

// The most characters numbered for the pairs kept by number.
constexpr unsigned numbered_limit = 255;

// All of it constant-initialised: the arrays start out as zero static
// data, so no code runs for it at start-up and a run touches only the
// pages of the characters it meets.
struct weight_table {
  char* locale = nullptr;  // the LC_COLLATE the table holds, allocated
  bool usable = false;
  bool utf8 = false;
  uint8_t state[slot_count] = {};
  uint8_t length[slot_count] = {};
  // Each weight padded to eight bytes, so that it is copied as one word.
  unsigned char bytes[slot_count][8] = {};
  // Pairs of Latin characters, two bits each, in an array whose rows
  // (a character's pairs) a listing meets in few places. The characters
  // weighed first are numbered from 1 as they are (0 for the others), and
  // their other pairs kept two bits each by their numbers: these mostly
  // lie in a few kilobytes there, where a hash would spread them over far
  // more memory than the caches hold. The rest of the pairs, and the
  // windows, by hashing.
  uint8_t number[slot_count] = {};
  unsigned numbered = 0;
  // The slot of each numbered character, and whether its pairs were
  // checked by rows (a bit each); characters the rows may still
  // transform in this sort.
  uint16_t numbered_slot[numbered_limit + 1] = {};
  uint8_t row_checked[(numbered_limit + 1) / 8] = {};
  size_t row_budget = 0;
  uint8_t numbered_pairs[(numbered_limit + 1) * (numbered_limit + 1) / 4] = {};
  uint8_t latin_pairs[latin_end * latin_end / 4] = {};
  part_set<uint32_t> other_pairs;
  part_set<uint64_t> windows;
};

constinit weight_table locale_weights;

// The arrays are cleared only for a second locale.
void start_table(const char* locale) {
  if (locale_weights.locale) {
    memset(locale_weights.state, not_weighed, sizeof locale_weights.state);
    memset(locale_weights.latin_pairs, not_checked, sizeof locale_weights.latin_pairs);
    memset(locale_weights.number, 0, sizeof locale_weights.number);
    memset(locale_weights.numbered_pairs, not_checked, sizeof locale_weights.numbered_pairs);
    memset(locale_weights.numbered_slot, 0, sizeof locale_weights.numbered_slot);
    memset(locale_weights.row_checked, 0, sizeof locale_weights.row_checked);
    locale_weights.numbered = 0;
    free(locale_weights.locale);
  }
  locale_weights.locale = dup_or_die(locale);
  locale_weights.utf8 = locale_is_utf8();
  locale_weights.other_pairs.clear();
  locale_weights.windows.clear();
}

unsigned character_of_slot(unsigned slot) {
  if (slot < cjk_slot) return slot;
  if (slot < wide_slot) return cjk_first + (slot - cjk_slot);
  return wide_first + (slot - wide_slot);
}

// A character as the locale's text (UTF-8 beyond ASCII).
void encode(unsigned c, std::string& text) {
  char bytes[4];
  text.append(bytes, encode_utf8(c, bytes));
}

// The primary weights of one character alone, without the level end.
void weigh(unsigned slot) {
  std::string text;
  encode(character_of_slot(slot), text);
  unsigned char prefix[weight_limit + 2];
  size_t length = primary_prefix(text.c_str(), prefix, sizeof prefix);
  bool fits = length > 0 && prefix[length - 1] == collation_level_end && length - 1 <= weight_limit;
  locale_weights.state[slot] = fits ? weighed : unweighable;
  locale_weights.length[slot] = static_cast<uint8_t>(fits ? length - 1 : 0);
  if (fits) memcpy(locale_weights.bytes[slot], prefix, length - 1);
  if (fits && locale_weights.numbered < numbered_limit) {
    locale_weights.number[slot] = static_cast<uint8_t>(++locale_weights.numbered);
    locale_weights.numbered_slot[locale_weights.numbered] = static_cast<uint16_t>(slot);
  }
}

// The slot of the character at text, its bytes counted in size; no_slot
// for one the table does not hold.
unsigned slot_at(const unsigned char* text, size_t* size) {
  *size = 1;
  if (text[0] < 0x80) return text[0];
  // The text ends in a NUL, which continues no character, so nothing past
  // it is read.
  wchar_t wide;
  size_t length = locale_weights.utf8 ? decode_plain_utf8(reinterpret_cast<const char*>(text), 4, &wide) : 0;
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
    memcpy(weights + length, locale_weights.bytes[slot], 8);
    length += locale_weights.length[slot];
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

// Where the state of a pair is kept as two bits: in bits, at index; bits
// is null for a pair kept by hashing. A character's number is given when
// it is weighed, before any pair holds it, so a pair stays in one place.
struct pair_bits {
  uint8_t* bits;
  size_t index;
};

inline __attribute__((always_inline)) pair_bits bits_of_pair(unsigned first, unsigned second) {
  if (first < latin_end && second < latin_end)
    return {locale_weights.latin_pairs, first * latin_end + second};
  unsigned first_number = locale_weights.number[first];
  unsigned second_number = locale_weights.number[second];
  if (first_number != 0 && second_number != 0)
    return {locale_weights.numbered_pairs, first_number * (numbered_limit + 1) + second_number};
  return {nullptr, 0};
}

inline __attribute__((always_inline)) pair_state known_bits(pair_bits place) {
  return static_cast<pair_state>((place.bits[place.index / 4] >> (2 * (place.index % 4))) & 3);
}

void record_bits(pair_bits place, pair_state known) {
  unsigned shift = 2 * (place.index % 4);
  uint8_t& byte = place.bits[place.index / 4];
  byte = static_cast<uint8_t>((byte & ~(3u << shift)) | (unsigned{known} << shift));
}

uint32_t pair_key(unsigned first, unsigned second) { return (first << 15) | second; }

// The key of the window of the run's slots from first on, as many as are
// there up to four.
uint64_t window_key(const unsigned* slots, int count) {
  uint64_t key = 0;
  for (int k = 0; k < window_length; k++) {
    uint64_t slot = k < count ? slots[k] : 0x7FFF;
    key |= slot << (15 * k);
  }
  return key;
}

// Inlined for the pairs kept as bits, the common ones, which need only a
// few loads; the places of bits_of_pair, the Latin one first in a branch
// of its own, so that a Latin pair costs only the load of its bits.
inline __attribute__((always_inline)) pair_state known_pair(unsigned first, unsigned second) {
  if (first < latin_end && second < latin_end)
    return known_bits({locale_weights.latin_pairs, first * latin_end + second});
  pair_bits place = bits_of_pair(first, second);
  return place.bits ? known_bits(place)
                    : locale_weights.other_pairs.known(pair_key(first, second));
}

void record_pair(unsigned first, unsigned second, pair_state known) {
  pair_bits place = bits_of_pair(first, second);
  if (place.bits)
    record_bits(place, known);
  else
    locale_weights.other_pairs.record(pair_key(first, second), known);
}

// Whether count neighbours, as a text of their own, transform to their
// weights one after another.
bool slots_add_up(const unsigned* slots, int count) {
  std::string text;
  for (int k = 0; k < count; k++) encode(character_of_slot(slots[k]), text);
  return adds_up_whole(reinterpret_cast<const unsigned char*>(text.c_str()), text.size());
}

// Past the limit of the pairs kept by hashing, a pair not yet known is
// not checked, and its text goes to the transform.
pair_state learn_pair(unsigned first, unsigned second) {
  if (!bits_of_pair(first, second).bits && locale_weights.other_pairs.full())
    return does_not_add_up;
  const unsigned slots[2] = {first, second};
  pair_state known = slots_add_up(slots, 2) ? adds_up : does_not_add_up;
  record_pair(first, second, known);
  return known;
}

bool has_no_weight(unsigned slot) { return locale_weights.length[slot] == 0; }

// Partners of a row checked by one transform: the text of 65 characters,
// at most three bytes and six weights each, stays within adds_up_whole's
// limits.
constexpr int row_partners = 32;

// Checks the pairs of first with each partner, both ways, by one text in
// which first alternates with them, paid from the row budget: the text
// adds up only where none of its pairs is a contraction. Only the pairs
// not yet checked are recorded, so that one refused by a text of its own
// stays refused.
void check_partners(unsigned first, const unsigned* partners, int count) {
  auto characters = static_cast<size_t>(2 * count + 1);
  if (locale_weights.row_budget < characters) {
    locale_weights.row_budget = 0;
    return;
  }
  locale_weights.row_budget -= characters;
  unsigned slots[2 * row_partners + 1];
  for (int k = 0; k < count; k++) {
    slots[2 * k] = first;
    slots[2 * k + 1] = partners[k];
  }
  slots[2 * count] = first;
  if (!slots_add_up(slots, 2 * count + 1)) return;
  for (int k = 0; k < count; k++) {
    if (known_pair(first, partners[k]) == not_checked) record_pair(first, partners[k], adds_up);
    if (known_pair(partners[k], first) == not_checked) record_pair(partners[k], first, adds_up);
  }
}

bool row_was_checked(unsigned number) {
  return locale_weights.row_checked[number / 8] & (1u << (number % 8));
}

// Checks the pairs of slot, a numbered character with weights, with every
// numbered character with weights that has one of them not yet checked and
// none refused, a row of partners at a time. Names that mix a few hundred
// characters at random hold nearly every pair of them: checked a name at a
// time, most names of a large directory would cost a transform; checked
// by rows, a pair costs about two characters transformed.
void check_row(unsigned slot) {
  unsigned number = locale_weights.number[slot];
  locale_weights.row_checked[number / 8] |= static_cast<uint8_t>(1u << (number % 8));
  unsigned partners[row_partners];
  int count = 0;
  for (unsigned n = 1; n <= locale_weights.numbered && locale_weights.row_budget > 0; n++) {
    unsigned other = locale_weights.numbered_slot[n];
    if (has_no_weight(other)) continue;
    pair_state there = known_pair(slot, other), back = known_pair(other, slot);
    if (there == does_not_add_up || back == does_not_add_up) continue;
    if (there != not_checked && back != not_checked) continue;
    partners[count++] = other;
    if (count == row_partners) {
      check_partners(slot, partners, count);
      count = 0;
    }
  }
  if (count > 0) check_partners(slot, partners, count);
}

// Checks the rows of the two characters of a pair not yet checked, those
// of them that are numbered, have weights and were not checked before.
// Returns whether any was.
bool check_rows_of(unsigned first, unsigned second) {
  bool checked = false;
  for (unsigned slot : {first, second}) {
    unsigned number = locale_weights.number[slot];
    if (number == 0 || has_no_weight(slot) || row_was_checked(number) ||
        locale_weights.row_budget == 0)
      continue;
    check_row(slot);
    checked = true;
  }
  return checked;
}

pair_state learn_window(uint64_t key) {
  if (locale_weights.windows.full()) return does_not_add_up;
  unsigned slots[window_length];
  int count = 0;
  for (int k = 0; k < window_length; k++)
    if (((key >> (15 * k)) & 0x7FFF) != 0x7FFF) slots[count++] = (key >> (15 * k)) & 0x7FFF;
  pair_state known = slots_add_up(slots, count) ? adds_up : does_not_add_up;
  locale_weights.windows.record(key, known);
  return known;
}

// Whether every byte of text may belong to a character the table holds:
// a quick look before anything is learnt from it, the exact test being
// slot_at's. Outside UTF-8 only ASCII is held.
bool may_hold_all(const unsigned char* bytes) {
  for (size_t i = 0; bytes[i] != '\0'; i++) {
    unsigned char byte = bytes[i];
    if (byte < 0x80) continue;
    if (!locale_weights.utf8) return false;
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
// long, so one that begins inside the prefix ends within three more.
constexpr int contraction_reach = 3;

// The pairs and windows of a text not yet known, checked once the text
// is read.
constexpr int pending_limit = 32;
struct pending_checks {
  unsigned first[pending_limit];
  unsigned second[pending_limit];
  int count = 0;
  uint64_t windows[pending_limit];
  int window_count = 0;
};

// Texts up to this many bytes settle their pending checks by one
// transform of the text; longer ones check each on its own, so that no
// text is transformed whole again as its reading goes deeper.
constexpr size_t settle_whole_limit = 64;

// Whether every pending pair and gram adds up, each learnt. Several are
// checked by one transform of the bytes of the text read, when it is
// short: glibc's transform takes the longest collating element at each
// character, so a contraction among them would change it. Where that
// fails the text is not served, whatever its parts alone say: each part
// is then checked on its own to learn which does not add up, and where
// none is found (a contraction its pairs and windows do not show) they
// are all kept as not adding up, so that no later text is served on their
// word.
bool settle(const unsigned char* bytes, size_t read, const pending_checks& pending) {
  int parts = pending.count + pending.window_count;
  bool whole_checked = parts > 1 && read <= settle_whole_limit;
  if (whole_checked && adds_up_whole(bytes, read)) {
    for (int k = 0; k < pending.count; k++)
      record_pair(pending.first[k], pending.second[k], adds_up);
    for (int k = 0; k < pending.window_count; k++) locale_weights.windows.record(pending.windows[k], adds_up);
    return true;
  }
  bool all = true;
  for (int k = 0; k < pending.count; k++)
    all = learn_pair(pending.first[k], pending.second[k]) == adds_up && all;
  for (int k = 0; k < pending.window_count; k++)
    all = learn_window(pending.windows[k]) == adds_up && all;
  if (!whole_checked || !all) return all;
  for (int k = 0; k < pending.count; k++) {
    unsigned first = pending.first[k], second = pending.second[k];
    pair_bits place = bits_of_pair(first, second);
    if (place.bits) {
      record_bits(place, does_not_add_up);
      continue;
    }
    locale_weights.other_pairs.refuse(pair_key(first, second));
  }
  for (int k = 0; k < pending.window_count; k++) locale_weights.windows.refuse(pending.windows[k]);
  return false;
}

// What reading a text carries from one character to the next besides the
// slot before: the open run of characters of no primary weight, after
// the last one with weights (run.slots[0], no_slot at the text's
// beginning), none while run.count is 0.
struct reading {
  run_of_characters run;
  bool learning = false;
  // Whether a run that begins here bears on the prefix: not once a
  // character with weights past the prefix is read, as a contraction that
  // begins there adds only weights past it.
  bool runs_wanted = true;
  pending_checks pending;
};

// Closes the run at the slot after it (no_slot at the text's end): every
// window of three or four of its characters that begins at one of them
// but the last must add up, or wait among the pending. A contraction is
// at most four characters long, so the one that begins at a character is
// inside the window that begins there, and a window checked alone begins
// where the text's own reading does.
bool close_run(reading* state, unsigned after, const unsigned char* rest) {
  run_of_characters& run = state->run;
  if (after != no_slot) run.slots[run.count++] = after;
  int first = run.slots[0] == no_slot ? 1 : 0;
  bool taken = true;
  for (int start = first; taken && start + 2 < run.count; start++) {
    uint64_t key = window_key(run.slots + start, run.count - start);
    pair_state known = locale_weights.windows.known(key);
    if (known == adds_up) continue;
    if (known == does_not_add_up || !may_learn_from(rest, &state->learning)) {
      taken = false;
    } else if (state->pending.window_count < pending_limit) {
      state->pending.windows[state->pending.window_count++] = key;
    } else {
      taken = learn_window(key) == adds_up;
    }
  }
  run.count = 0;
  return taken;
}

// take_character for a pair not known to add up: checked by rows where it
// may be, else refused, or left to wait among the pending. Kept out of
// line, so that the reading of texts whose pairs are known stays short.
__attribute__((noinline)) unsigned take_unknown_pair(unsigned previous, unsigned slot,
                                                     const unsigned char* text, reading* state) {
  pair_state known = known_pair(previous, slot);
  if (known == not_checked && check_rows_of(previous, slot)) known = known_pair(previous, slot);
  if (known == adds_up) return slot;
  if (known == does_not_add_up || !may_learn_from(text, &state->learning)) return no_slot;
  pending_checks* pending = &state->pending;
  if (pending->count < pending_limit) {
    pending->first[pending->count] = previous;
    pending->second[pending->count++] = slot;
    return slot;
  }
  return learn_pair(previous, slot) == adds_up ? slot : no_slot;
}

// Takes the character at text into a prefix: its slot, once it is weighed,
// its pair with the one before adds up or waits among the pending, and the
// run of characters of no weight it may close does too; no_slot where the
// table cannot serve the text.
inline __attribute__((always_inline)) unsigned take_character(const unsigned char* text,
                                                              size_t* size, unsigned previous,
                                                              reading* state) {
  unsigned slot = text[0];
  // Its own size, so that only the call for characters past ASCII keeps
  // it in memory.
  size_t own_size = 1;
  if (slot >= 0x80 && (slot = slot_at(text, &own_size)) == no_slot) return no_slot;
  *size = own_size;
  if (locale_weights.state[slot] != weighed) {
    if (locale_weights.state[slot] != not_weighed || !may_learn_from(text, &state->learning)) return no_slot;
    weigh(slot);
    if (locale_weights.state[slot] != weighed) return no_slot;
  }
  run_of_characters& run = state->run;
  if (has_no_weight(slot)) {
    if (run.count == run_limit + 1) return no_slot;
    if (run.count == 0 && state->runs_wanted) run.slots[run.count++] = previous;
    if (run.count > 0) run.slots[run.count++] = slot;
  } else if (run.count > 0 && !close_run(state, slot, text)) {
    return no_slot;
  }
  if (previous == no_slot || known_pair(previous, slot) == adds_up) return slot;
  return take_unknown_pair(previous, slot, text, state);
}

}  // namespace

void prepare_weight_table(size_t texts) {
  const char* locale = setlocale(LC_COLLATE, nullptr);
  locale_weights.usable = locale != nullptr;
  if (locale && (!locale_weights.locale || strcmp(locale_weights.locale, locale) != 0))
    start_table(locale);
  locale_weights.row_budget = texts * row_characters_per_text;
}

// The transform begins with the characters' weights one after another and
// the level end; its first capacity bytes are the prefix. Each weight is
// checked and copied as the text is read, in whole words into a buffer
// with room past the capacity; the text is read only until the prefix is
// full, no contraction could reach back into it and no run of characters
// of no weight is left open. Where the text holds a character, pair or
// run not yet known, the rest of it is looked at first: a text with a
// byte of a character the table does not hold teaches it nothing. What is
// not yet known waits until the text is read. Picking up at a mark is
// sound because the characters before it are those of a text already read
// whole, the last of them one with weights: every pair and run among them
// adds up, and the pair that joins them to the rest, and the run that
// follows, are checked here with the others.
bool table_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length, weight_mark from) {
  unsigned char built[520];
  if (!locale_weights.usable || capacity > sizeof built - 8 || from.weights > capacity) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  reading state;
  unsigned previous = from.bytes > 0 ? from.last : no_slot;
  size_t used = from.weights;
  size_t i = from.bytes, size;
  for (; used < capacity && bytes[i] != '\0'; i += size) {
    unsigned slot = take_character(bytes + i, &size, previous, &state);
    if (slot == no_slot) return false;
    memcpy(built + used, locale_weights.bytes[slot], 8);
    used += locale_weights.length[slot];
    previous = slot;
  }
  for (int reach = 0; (reach < contraction_reach || state.run.count > 0) && bytes[i] != '\0';
       reach++, i += size) {
    previous = take_character(bytes + i, &size, previous, &state);
    if (previous == no_slot) return false;
    if (!has_no_weight(previous)) state.runs_wanted = false;
  }
  if (bytes[i] == '\0' && state.run.count > 0 && !close_run(&state, no_slot, bytes + i)) return false;
  if ((state.pending.count > 0 || state.pending.window_count > 0) && !settle(bytes, i, state.pending))
    return false;
  if (used < capacity) built[used++] = collation_level_end;
  *length = used < capacity ? used : capacity;
  memcpy(prefix + from.weights, built + from.weights, *length - from.weights);
  return true;
}

// A mark is set only after a character with weights, so that a run of
// characters of no weight never straddles it.
weight_mark table_weight_mark(const char* text, weight_mark from, size_t weights) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  weight_mark mark = from;
  size_t used = from.weights;
  for (size_t i = from.bytes, size; bytes[i] != '\0'; i += size) {
    unsigned slot = slot_at(bytes + i, &size);
    if (has_no_weight(slot)) continue;
    used += locale_weights.length[slot];
    if (used > weights) break;
    mark = {static_cast<uint32_t>(i + size), static_cast<uint32_t>(used), slot};
  }
  return mark;
}
