// Keyword lookup by whole word or unambiguous prefix, with the diagnostic
// and the list of valid words shown when an option argument is rejected.
#include "support/keywords.h"

#include <error.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "support/messages.h"
#include "support/quote.h"

void (*keyword_failure_hook)() = nullptr;

namespace {

bool same_value(const void* values, size_t value_size, int a, int b) {
  const char* cells = static_cast<const char*>(values);
  return memcmp(cells + a * value_size, cells + b * value_size, value_size) == 0;
}

// One pass over the table: an exact match returns at once; otherwise the
// first prefix match counts, unless a later prefix match stands for a
// different value (or there are no values to tell synonyms apart).
int lookup(const char* arg, const char* const* words, const void* values, size_t value_size,
           bool case_sensitive) {
  size_t length = strlen(arg);
  int first = -1;
  bool ambiguous = false;
  for (int i = 0; words[i]; i++) {
    int differs = case_sensitive ? strncmp(words[i], arg, length)
                                 : strncasecmp(words[i], arg, length);
    if (differs) continue;
    if (strlen(words[i]) == length) return i;
    if (first == -1)
      first = i;
    else if (!values || !same_value(values, value_size, first, i))
      ambiguous = true;
  }
  return ambiguous ? -2 : first;
}

}  // namespace

int match_keyword(const char* arg, const char* const* words, const void* values,
                  size_t value_size) {
  return lookup(arg, words, values, value_size, true);
}

int match_keyword_nocase(const char* arg, const char* const* words, const void* values,
                         size_t value_size) {
  return lookup(arg, words, values, value_size, false);
}

int keyword_or_die(const char* option_name, const char* arg, const char* const* words,
                   const void* values, size_t value_size, bool case_sensitive,
                   void (*failure_hook)()) {
  int result = lookup(arg, words, values, value_size, case_sensitive);
  if (result >= 0) return result;
  report_bad_keyword(option_name, arg, result);
  list_valid_keywords(words, values, value_size);
  failure_hook();
  return -1;
}

void report_bad_keyword(const char* option_name, const char* arg, int result) {
  error(0, 0,
        result == -1 ? _("invalid argument %s for `%s'") : _("ambiguous argument %s for `%s'"),
        quote_keyword_arg(style_locale, arg), option_name);
}

// Synonyms share a line only while they follow the word that opened it.
// Each word stands between the catalogue's quotation marks, as the
// rejected argument does in the line above; without a catalogue they are
// the grave accent and the apostrophe.
void list_valid_keywords(const char* const* words, const void* values, size_t value_size) {
  const char* opening = translated_quote("`", style_locale);
  const char* closing = translated_quote("'", style_locale);
  fputs(_("Valid arguments are:"), stderr);
  int group_start = 0;
  for (int i = 0; words[i]; i++) {
    if (i == 0 || !values || !same_value(values, value_size, group_start, i)) {
      fprintf(stderr, "\n  - %s%s%s", opening, words[i], closing);
      group_start = i;
    } else {
      fprintf(stderr, ", %s%s%s", opening, words[i], closing);
    }
  }
  putc('\n', stderr);
}

const char* keyword_for_value(const void* value, const char* const* words, const void* values,
                              size_t value_size) {
  const char* cells = static_cast<const char*>(values);
  for (int i = 0; words[i]; i++)
    if (memcmp(value, cells + i * value_size, value_size) == 0) return words[i];
  return nullptr;
}
