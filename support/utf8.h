// UTF-8 decoded by hand in its common forms, where mbrtowc's generality
// (shift states, any encoding) costs more than the rest of a name's
// handling.
#pragma once
#include <cstddef>
#include <cwchar>

#include <cstdint>

// What measuring and quoting ask of the current LC_CTYPE for every name,
// read once for each character locale a run uses (a run sets one; tests
// switch between several).
struct character_locale {
  bool multibyte;       // MB_CUR_MAX > 1
  bool utf8;            // its characters are encoded in UTF-8
  uint32_t generation;  // changes whenever the facts are read anew
};

// The facts of the current LC_CTYPE. They are read again only when the
// locale's data changed, which the address of its codeset name shows: one
// call to nl_langinfo a name instead of the questions themselves.
const character_locale& current_character_locale();

// Whether the current LC_CTYPE encodes its characters in UTF-8.
inline bool locale_is_utf8() { return current_character_locale().utf8; }

// The character at text, of at most available bytes, when it is in a form
// of two to four bytes that no UTF-8 decoder reads otherwise (no overlong
// form, no surrogate, nothing past U+10FFFF): stores it in wide and
// returns its length. Returns 0 for anything else (ASCII, a byte that
// starts no such form, a text cut short), which mbrtowc must decide. In a
// UTF-8 locale what it decodes is what mbrtowc decodes.
inline size_t decode_plain_utf8(const char* text, size_t available, wchar_t* wide) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  auto continues = [p](size_t i) { return (p[i] & 0xC0) == 0x80; };
  unsigned lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (available < 2 || !continues(1)) return 0;
    *wide = static_cast<wchar_t>(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (available < 3 || !continues(1) || !continues(2)) return 0;
    if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) return 0;
    *wide = static_cast<wchar_t>(((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (available < 4 || !continues(1) || !continues(2) || !continues(3)) return 0;
    if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) return 0;
    *wide = static_cast<wchar_t>(((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                 ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu));
    return 4;
  }
  return 0;
}

// Writes the UTF-8 form of character c (at most U+10FFFF, no surrogate) at
// out, which has room for four bytes, and returns its length.
inline size_t encode_utf8(uint32_t c, char* out) {
  auto byte = [](uint32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) {
    out[0] = byte(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = byte(0xC0 | (c >> 6));
    out[1] = byte(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = byte(0xE0 | (c >> 12));
    out[1] = byte(0x80 | ((c >> 6) & 0x3F));
    out[2] = byte(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (c >> 18));
  out[1] = byte(0x80 | ((c >> 12) & 0x3F));
  out[2] = byte(0x80 | ((c >> 6) & 0x3F));
  out[3] = byte(0x80 | (c & 0x3F));
  return 4;
}
