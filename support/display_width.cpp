// Display width of a byte string in the current locale.
#include "support/display_width.h"

#include <cctype>
#include <cstdlib>
#include <cwchar>

namespace {

// The common bytes are counted directly; any other byte starts a decoding
// run from the initial shift state that lasts until the state is initial
// again, so stateful encodings are followed correctly.
int multibyte_width(const char* text, int length, int flags) {
  const char* p = text;
  const char* end = text + length;
  int count = 0;
  while (p < end) {
    if (is_plain_ascii(static_cast<unsigned char>(*p))) {
      count++;
      p++;
      continue;
    }
    mbstate_t state = {};
    do {
      wchar_t wc;
      size_t n = mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
      if (n == static_cast<size_t>(-1)) {
        if (!(flags & width_count_invalid)) return -1;
        count++;
        p++;
        break;
      }
      if (n == static_cast<size_t>(-2)) {
        if (!(flags & width_count_invalid)) return -1;
        return count + 1;
      }
      if (n == 0) n = 1;
      int w = wcwidth(wc);
      if (w >= 0)
        count += w;
      else if (flags & width_count_unprintable)
        count++;
      else
        return -1;
      p += n;
    } while (!mbsinit(&state));
  }
  return count;
}

int single_byte_width(const char* text, int length, int flags) {
  if (!(flags & width_count_unprintable))
    for (int i = 0; i < length; i++)
      if (!isprint(static_cast<unsigned char>(text[i]))) return -1;
  return length;
}

}  // namespace

int display_width(const char* text, int length, int flags) {
  return MB_CUR_MAX > 1 ? multibyte_width(text, length, flags)
                        : single_byte_width(text, length, flags);
}
