// The primary weights of text without a transform. Where the locale gives
// a text the primary weights of its characters one after another, a table
// of each character's weights builds the text's primary prefix at a small
// part of the cost of strxfrm. It holds the characters below U+0800 (one
// or two bytes in UTF-8: Latin, Greek, Cyrillic, Hebrew, Arabic and more),
// the CJK and kana block U+3000 to U+9FFF and the full-width forms U+FF00
// to U+FFEF. A character is weighed, a pair of neighbours checked to add
// up (no contraction such as Czech "ch"), and so is every window of three
// or four neighbours around characters of no primary weight (Breton "c'h",
// whose pairs "c'" and "'h" both add up), once per locale, the first time
// a text holds it: by a short transform, or all that a short text holds
// together by a transform of the text, which, when it fails, leaves the
// text unserved whatever its parts alone say. The table serves a text only
// where every pair and window it holds was checked; it takes from glibc's
// locales that a contraction of these characters is at most four long and,
// when longer than two, holds a pair that is one itself or a character of
// no primary weight (docs/collation.md; a test reads the locale sources).
#pragma once
#include <cstddef>
#include <cstdint>

// Readies the table for the current LC_COLLATE: the weights found stay for
// as long as the locale does. Called before a run of the calls below, for
// as many texts as the run will read: the pairs of the characters weighed
// first may then be checked by rows, a character's with all the others by
// a few transforms, at most row_characters_per_text characters
// transformed per text (none for a run of no texts).
void prepare_weight_table(size_t texts = 0);
inline constexpr size_t row_characters_per_text = 2;

// A place where reading a text's weights may pick up again: its first
// bytes bytes are characters the table holds, whose weights (weights bytes
// in all) add up one after another, the last of them at slot last. The
// zero mark is the text's beginning.
struct weight_mark {
  uint32_t bytes = 0;
  uint32_t weights = 0;
  uint32_t last = 0;
};

// primary_prefix (support/collation_key) from the table, when every
// character of text is one it holds (only ASCII where the locale's
// characters are not UTF-8) and every pair of neighbours that bears on
// the prefix adds up: copies the same bytes to prefix, sets length and
// returns true. Returns false for other texts, which need the transform,
// and for a capacity over 512. Reading picks up at from, a mark of this
// text or of one that begins with the same from.bytes bytes, at most
// capacity weights in; the bytes of the prefix before from.weights are
// then left unset.
bool table_primary_prefix(const char* text, unsigned char* prefix, size_t capacity,
                          size_t* length, weight_mark from = {});

// The last mark of text at most weights bytes of its weights in, found by
// going on from from: text must have been read from there by
// table_primary_prefix, with a true result, to a capacity past weights.
weight_mark table_weight_mark(const char* text, weight_mark from, size_t weights);
