// Keyword tables: option arguments matched by whole word or unambiguous
// prefix, with the error report that lists the valid words.
#pragma once
#include <cstddef>

// Index of the matching word, -1 for no match, -2 for an ambiguous prefix.
// words ends with a null entry; values (value_size bytes per word, may be
// null) let synonyms share a prefix.
int match_keyword(const char* arg, const char* const* words, const void* values,
                  size_t value_size);
// The same, ignoring letter case.
int match_keyword_nocase(const char* arg, const char* const* words, const void* values,
                         size_t value_size);

// Lookup that on failure reports, lists the valid words and calls
// failure_hook; returns -1 only if the hook returns.
int keyword_or_die(const char* option_name, const char* arg, const char* const* words,
                   const void* values, size_t value_size, bool case_sensitive,
                   void (*failure_hook)());

// "invalid argument ..." (result -1) or "ambiguous argument ..." on stderr.
void report_bad_keyword(const char* option_name, const char* arg, int result);
// "Valid arguments are:" and the words grouped by value, each in the
// catalogue's quotation marks, on stderr.
void list_valid_keywords(const char* const* words, const void* values, size_t value_size);
// The first word whose value cell equals *value, or null.
const char* keyword_for_value(const void* value, const char* const* words, const void* values,
                              size_t value_size);

// Called after a keyword failure; the driver sets it to the try-help exit.
extern void (*keyword_failure_hook)();
