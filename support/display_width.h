// Display width of multibyte text in the current locale.
#pragma once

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

// Terminal columns of length bytes of text, or -1 when text holds something
// the flags do not allow.
int display_width(const char* text, int length, int flags);
