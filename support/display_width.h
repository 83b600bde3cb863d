// Display width of multibyte text in the current locale.
#pragma once

enum width_flags : int {
  width_count_invalid = 1,      // invalid bytes count one column each
  width_count_unprintable = 2,  // non-printable characters count one column
};

// Terminal columns of length bytes of text, or -1 when text holds something
// the flags do not allow.
int display_width(const char* text, int length, int flags);
