// Display width of a byte string in the current locale.
#include "support/display_width.h"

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
    case character_invalid:
    case character_cut_short: return flags & width_count_invalid;
  }
  return false;
}

int multibyte_width(const char* text, int length, int flags) {
  int count = 0;
  bool counted = walk_characters(text, static_cast<size_t>(length),
                                 [&](const char*, size_t, character_kind kind, int columns) {
                                   count += columns;
                                   return counts(kind, flags);
                                 });
  return counted ? count : -1;
}

int single_byte_width(const char* text, int length, int flags) {
  if (!(flags & width_count_unprintable))
    for (int i = 0; i < length; i++)
      if (!isprint(static_cast<unsigned char>(text[i]))) return -1;
  return length;
}

constexpr uint64_t high_bits = 0x8080808080808080u;

uint64_t load_word(const unsigned char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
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

// Whole words of ASCII are taken first, then character by character:
// every ASCII byte counts one column with both flags (a control character
// as unprintable), so only bytes past ASCII are decoded. The decoder reads
// no further than the first byte that does not continue a character, which
// the terminator never does; what follows a character in no plain form is
// left to display_width.
int utf8_text_width(const char* text, size_t* length, const character_locale& facts) {
  prepare_character_widths(facts);
  *length = strlen(text);
  const auto* start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = start + *length;
  const unsigned char* p = skip_ascii_words(start, end);
  auto width = static_cast<int>(p - start);
  while (p < end) {
    if (*p < 0x80) {
      width++;
      p++;
      continue;
    }
    wchar_t wide;
    size_t bytes = decode_plain_utf8(reinterpret_cast<const char*>(p), SIZE_MAX, &wide);
    if (bytes == 0) {
      width += display_width(reinterpret_cast<const char*>(p), static_cast<int>(end - p),
                             width_count_invalid | width_count_unprintable);
      break;
    }
    int columns = character_width(wide);
    width += columns >= 0 ? columns : 1;
    p += bytes;
  }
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
