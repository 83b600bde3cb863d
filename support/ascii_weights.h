// The primary weights of ASCII text without a transform. Where the locale
// gives ASCII text the primary weights of its characters one after another
// (no contractions, no reordering: checked on every pair of characters), a
// table of each character's weights builds the primary prefix of an ASCII
// text at a small part of the cost of strxfrm.
#pragma once
#include <cstddef>

// Whether the table can stand in for strxfrm under the current LC_COLLATE.
// The first call for a locale builds and checks the table, about 16,000
// short transforms, so callers ask only when they have many texts.
bool ascii_weights_usable();

// primary_prefix (support/collation_key) from the table, when text is all
// ASCII and ascii_weights_usable() has said yes: copies the same bytes to
// prefix, sets length and returns true. Returns false for other texts.
bool ascii_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length);
