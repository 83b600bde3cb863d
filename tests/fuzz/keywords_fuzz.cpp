// Keyword lookup against a direct reading of its rule: an exact word wins,
// otherwise the prefix matches must all share one value.
#include <strings.h>

#include <cstring>

#include "fuzz_common.h"
#include "support/keywords.h"

static const char* const words[] = {"always", "yes", "force", "never", "no", "none",
                                    "auto", "tty", "if-tty", "Auto", nullptr};
// Runs parallel to words by index; the nullptr that ends words has no entry here. Several words
// share a value so that an ambiguous prefix can still resolve.
static const int32_t values[] = {1, 1, 1, 0, 0, 0, 2, 2, 2, 3};

static int reference(const char* arg, bool ignore_case) {
  size_t length = strlen(arg);
  auto same = [&](const char* a, const char* b, size_t n) {
    return (ignore_case ? strncasecmp(a, b, n) : strncmp(a, b, n)) == 0;
  };
  // The whole list is searched for an exact word first, so "no" gives index 4 even though it is
  // also a prefix of "none".
  for (int i = 0; words[i]; i++)
    if (strlen(words[i]) == length && same(words[i], arg, length)) return i;
  int first = -1;
  // "n" fits three words that all hold 0 and gives the first index, 3; "a" fits values 1 and 2 and
  // gives -2. An empty argument fits every word, so it is also -2.
  for (int i = 0; words[i]; i++) {
    if (strlen(words[i]) < length || !same(words[i], arg, length)) continue;
    if (first < 0) first = i;
    else if (values[i] != values[first]) return -2;
  }
  return first;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string arg = text_of(data, size);
  FUZZ_CHECK(match_keyword(arg.c_str(), words, values, sizeof values[0]) ==
             reference(arg.c_str(), false));
  FUZZ_CHECK(match_keyword_nocase(arg.c_str(), words, values, sizeof values[0]) ==
             reference(arg.c_str(), true));
  return 0;
}
