// Display width of multibyte text in the current locale, and the walk over
// its characters that measuring and hiding share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "support/utf8.h"

enum width_flags : int {
  width_count_invalid = 1,      // invalid bytes count one column each
  width_count_unprintable = 2,  // non-printable characters count one column
};

// Printable ASCII that every locale encodes as itself with width one, so
// measuring need not convert it; '$', '@' and '`' are left out, being
// outside the basic character set that the C library guarantees.
inline bool is_plain_ascii(unsigned char c) {
  return c >= 0x20 && c <= 0x7e && c != '$' && c != '@' && c != '`';
}

// What one step of walk_characters found.
enum character_kind : int {
  character_printable = 0,    // a character of wcwidth 0 or more
  character_unprintable = 1,  // a character of negative wcwidth
  character_invalid = 2,      // one byte that starts no character
  character_cut_short = 3,    // the rest of the text, which ends inside a character
};

#ifdef TARV_CHECK_FAST_PATHS
// Reports a width page that disagrees with wcwidth, and aborts.
[[noreturn]] void width_check_failed(wchar_t wide, int columns);
#endif

// wcwidth of the current character locale, kept by pages of 256
// characters, each filled from wcwidth when a character of it first
// comes: a name's characters cost a load each, not a call into the C
// library. The pages belong to the facts of one locale (their generation);
// prepare_character_widths forgets them when the locale is another.
constexpr unsigned width_page_bits = 8;
constexpr unsigned width_page_count = 0x110000 >> width_page_bits;
extern const int8_t* width_pages[width_page_count];

// Makes the width pages those of the current character locale.
void prepare_character_widths(const character_locale& facts);

// wcwidth of wide, by the locale's C library itself: the reference the
// pages are filled from and checked against.
int reference_character_width(wchar_t wide);

// Fills the page of wide and returns its width (any character outside
// the pages goes to wcwidth).
int fill_character_width(wchar_t wide);

// wcwidth(wide) in the locale the pages were prepared for.
inline int character_width(wchar_t wide) {
  auto code = static_cast<uint32_t>(wide);
  const int8_t* page = code < 0x110000 ? width_pages[code >> width_page_bits] : nullptr;
  int columns = page ? page[code & ((1u << width_page_bits) - 1)] : fill_character_width(wide);
#ifdef TARV_CHECK_FAST_PATHS
  if (columns != reference_character_width(wide)) width_check_failed(wide, columns);
#endif
  return columns;
}

// Shows visit the character wide, n bytes at p, with its width.
template <typename Visit>
bool visit_character(Visit& visit, const char* p, size_t n, wchar_t wide) {
  int columns = character_width(wide);
  bool printable = columns >= 0;
  return visit(p, n, printable ? character_printable : character_unprintable,
               printable ? columns : 1);
}

// Walks length bytes of text in the current locale (meant for multibyte
// ones) and calls visit(start, bytes, kind, columns) for each character,
// columns being its width, or 1 for anything but a printable character.
// Plain ASCII is taken as it is, and in UTF-8 the rest of ASCII and the
// plain forms are decoded by hand; any other byte starts a run of
// conversions from the initial shift state that lasts until the state is
// initial again (or the text ends), so stateful encodings are followed. The walk stops after a
// cut-short rest, or when visit returns false; the result tells whether
// it ran to the end. visit may rewrite the bytes it has been shown.
template <typename Visit>
bool walk_characters(const char* text, size_t length, Visit visit) {
  const char* p = text;
  const char* end = text + length;
  int utf8 = -1;  // asked only once a byte beyond plain ASCII comes
  while (p < end) {
    if (is_plain_ascii(static_cast<unsigned char>(*p))) {
      if (!visit(p, size_t{1}, character_printable, 1)) return false;
      p++;
      continue;
    }
    if (utf8 < 0) {
      const character_locale& facts = current_character_locale();
      prepare_character_widths(facts);
      utf8 = facts.utf8;
    }
    // In UTF-8 every byte below 0x80 is the character of its value (a
    // control character, '$', '@', '`', a null), which mbrtowc would only
    // confirm, after loading its conversion on first use.
    wchar_t wide;
    auto byte = static_cast<unsigned char>(*p);
    size_t plain = 0;
    if (utf8 && byte < 0x80) {
      wide = static_cast<wchar_t>(byte);
      plain = 1;
    } else if (utf8) {
      plain = decode_plain_utf8(p, static_cast<size_t>(end - p), &wide);
    }
    if (plain > 0) {
      if (!visit_character(visit, p, plain, wide)) return false;
      p += plain;
      continue;
    }
    mbstate_t state = {};
    do {
      size_t n = mbrtowc(&wide, p, static_cast<size_t>(end - p), &state);
      if (n == static_cast<size_t>(-1)) {
        if (!visit(p, size_t{1}, character_invalid, 1)) return false;
        p++;
        break;
      }
      if (n == static_cast<size_t>(-2))
        return visit(p, static_cast<size_t>(end - p), character_cut_short, 1);
      if (n == 0) n = 1;
      if (!visit_character(visit, p, n, wide)) return false;
      p += n;
    } while (p < end && !mbsinit(&state));
  }
  return true;
}

// Terminal columns of length bytes of text, or -1 when text holds something
// the flags do not allow.
int display_width(const char* text, int length, int flags);

// In a UTF-8 locale, whose facts are given (read once by the caller): the
// terminal columns of the terminated text, every character counted (what
// display_width gives with both flags), and its length in bytes. Whole
// words of ASCII are counted at once, ASCII after them by a mask, and each
// character past ASCII is found by its bytes among those met before (kept
// while the character locale is the same); text holding anything but
// ASCII and the plain forms of UTF-8 is left to display_width.
int utf8_text_width(const char* text, size_t* length, const character_locale& facts);
