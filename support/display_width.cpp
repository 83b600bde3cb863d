// Display width of a byte string in the current locale.
#include "support/display_width.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "support/alloc.h"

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

constexpr uint64_t high_bits = 0x8080808080808080u;

// Eight bytes as one word, the first byte lowest whatever the processor's
// byte order, so that byte k of a word is bits 8k to 8k + 7.
uint64_t load_word(const unsigned char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

void store_word(unsigned char* p, uint64_t word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  memcpy(p, &word, sizeof word);
}

// The end of the whole words of ASCII that text (start to end) starts
// with, or end when it is ASCII throughout (its last bytes are read as the
// last word of the text); every ASCII byte is a character of one column
// when all are counted.
const unsigned char* skip_ascii_words(const unsigned char* start, const unsigned char* end) {
  const unsigned char* p = start;
  while (end - p >= 8 && (load_word(p) & high_bits) == 0) p += 8;
  if (end - p < 8 && end - start >= 8 && (load_word(end - 8) & high_bits) == 0) p = end;
  return p;
}

// The columns of the characters past ASCII met so far in UTF-8, found by
// their bytes: a character costs a multiplication and a load instead of
// its decoding, whose branch on the form's length text mixing forms would
// mispredict at nearly every character. Only characters in a plain form
// are kept, so bytes that match a kept form are that character. A slot
// holds the form (its first byte lowest, 0 when empty) and its columns as
// counted with both flags; emptied with the width pages.
struct known_character {
  uint32_t form;
  int32_t columns;
};
constexpr unsigned known_bits = 12;
known_character known_characters[1u << known_bits];

known_character& known_slot(uint32_t form) {
  return known_characters[(form * 0x9E3779B1u) >> (32 - known_bits)];
}

// The length of the form that a byte of C0 or above announces: 2 to 4.
unsigned announced_length(unsigned char lead) { return 2u + (lead >= 0xE0) + (lead >= 0xF0); }

// The columns of the character at p (four readable bytes) whose form
// would be its first length bytes, form; -1 when it is in no plain form.
// Its columns are kept for the next time the form comes.
int columns_of_form(const unsigned char* p, unsigned length, uint32_t form) {
  known_character& slot = known_slot(form);
  if (slot.form == form) return slot.columns;
  wchar_t wide;
  if (decode_plain_utf8(reinterpret_cast<const char*>(p), 4, &wide) != length) return -1;
  int columns = character_width(wide);
  slot = {form, columns >= 0 ? columns : 1};
  return slot.columns;
}

// Copies count bytes of text from from on (text starting at start) to
// copy, followed by at least 8 zeros, in whole words: the last bytes are
// read as the last word before them and shifted into place, so nothing
// past them is read (unless the text is shorter than a word).
void copy_window(unsigned char* copy, const unsigned char* from, size_t count,
                 const unsigned char* start) {
  size_t at = 0;
  for (; at + 8 <= count; at += 8) store_word(copy + at, load_word(from + at));
  size_t left = count - at;
  uint64_t last = 0;
  if (left > 0 && static_cast<size_t>(from - start) + count >= 8) {
    last = load_word(from + count - 8) >> (8 * (8 - left));
  } else {
    for (size_t k = 0; k < left; k++) last |= uint64_t{from[at + k]} << (8 * k);
  }
  store_word(copy + at, last);
  store_word(copy + at + 8, 0);
}

// One bit per byte of word, the lowest for its first byte, from the top
// bit of each byte of marks (the others clear).
unsigned byte_bits(uint64_t marks) {
  return static_cast<unsigned>(((marks >> 7) * 0x0102040810204080u) >> 56);
}

constexpr size_t window = 64;  // bytes whose characters one mask holds

// Adds the columns of the characters that start in the first count bytes
// (at most window) of bytes, which holds the 3 bytes of the text after
// them (zeros where it ends) and zeros after those; adds to covered the bytes of those
// characters. ASCII is one column a byte, counted by a mask; each byte of
// C0 or above starts a character that is looked up by its form. False
// when one is in no plain form. A continuation byte that continues no
// character is found by the caller: covered falls short.
bool add_window_widths(const unsigned char* bytes, size_t count, int* width, size_t* covered) {
  uint64_t ascii = 0;
  uint64_t leads = 0;
  for (size_t at = 0; at < count; at += 8) {
    uint64_t word = load_word(bytes + at);
    ascii |= uint64_t{byte_bits(~word & high_bits)} << at;
    leads |= uint64_t{byte_bits(word & word << 1 & high_bits)} << at;
  }
  uint64_t inside = count == window ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  ascii &= inside;
  leads &= inside;
  int sum = __builtin_popcountll(ascii);
  size_t taken = static_cast<size_t>(sum);
  for (; leads != 0; leads &= leads - 1) {
    const unsigned char* p = bytes + __builtin_ctzll(leads);
    unsigned length = announced_length(p[0]);
    uint32_t four = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    int columns = columns_of_form(p, length, four & (0xFFFFFFFFu >> (32 - 8 * length)));
    if (columns < 0) return false;
    sum += columns;
    taken += length;
  }
  *width += sum;
  *covered += taken;
  return true;
}

uint32_t pages_generation = 0;  // of the facts the pages were filled under
bool pages_filled = false;      // since they were last forgotten

}  // namespace

const int8_t* width_pages[width_page_count];

void prepare_character_widths(const character_locale& facts) {
  if (facts.generation == pages_generation) return;
  // A run prepares them once, before any is filled: the pointers are not
  // touched then.
  if (pages_filled) {
    for (const int8_t*& page : width_pages) {
      free(const_cast<int8_t*>(page));
      page = nullptr;
    }
    memset(known_characters, 0, sizeof known_characters);
    pages_filled = false;
  }
  pages_generation = facts.generation;
}

int reference_character_width(wchar_t wide) { return wcwidth(wide); }

int fill_character_width(wchar_t wide) {
  auto code = static_cast<uint32_t>(wide);
  if (code >= 0x110000) return reference_character_width(wide);
  constexpr uint32_t page_size = 1u << width_page_bits;
  auto* page = static_cast<int8_t*>(alloc_or_die(page_size));
  uint32_t first = code & ~(page_size - 1);
  for (uint32_t i = 0; i < page_size; i++)
    page[i] = static_cast<int8_t>(reference_character_width(static_cast<wchar_t>(first + i)));
  width_pages[code >> width_page_bits] = page;
  pages_filled = true;
  return page[code - first];
}

#ifdef TARV_CHECK_FAST_PATHS
void width_check_failed(wchar_t wide, int columns) {
  fprintf(stderr, "width page of U+%04X gives %d, wcwidth %d\n", static_cast<unsigned>(wide),
          columns, reference_character_width(wide));
  abort();
}
#endif

int display_width(const char* text, int length, int flags) {
  return current_character_locale().multibyte ? multibyte_width(text, length, flags)
                                              : single_byte_width(text, length, flags);
}

// Whole words of ASCII are taken first, then the rest a window at a time,
// each copied with zeros after it, so that every character's four bytes
// and every word can be read. Text with a character in no plain form, or
// a continuation byte that continues none, is left to display_width.
int utf8_text_width(const char* text, size_t* length, const character_locale& facts) {
  prepare_character_widths(facts);
  *length = strlen(text);
  const auto* start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = start + *length;
  const unsigned char* p = skip_ascii_words(start, end);
  auto width = static_cast<int>(p - start);
  size_t covered = 0;
  bool plain = true;
  for (const unsigned char* from = p; plain && from < end; from += window) {
    auto rest = static_cast<size_t>(end - from);
    unsigned char copy[window + 16];
    copy_window(copy, from, std::min(rest, window + 3), start);
    plain = add_window_widths(copy, std::min(rest, window), &width, &covered);
  }
  if (!plain || covered != static_cast<size_t>(end - p))
    width = static_cast<int>(p - start) +
            display_width(reinterpret_cast<const char*>(p), static_cast<int>(end - p),
                          width_count_invalid | width_count_unprintable);
#ifdef TARV_CHECK_FAST_PATHS
  int reference = display_width(text, static_cast<int>(strlen(text)),
                                width_count_invalid | width_count_unprintable);
  if (width != reference || *length != strlen(text)) {
    fprintf(stderr, "utf8_text_width gives %d, display_width %d\n", width, reference);
    abort();
  }
#endif
  return width;
}
