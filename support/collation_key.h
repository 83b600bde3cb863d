// Short collation keys: the leading bytes of a text's strxfrm transform,
// which order texts as strcoll does wherever they differ.
#pragma once
#include <cstddef>
#include <cstdint>

struct text_arena;

// Whether the current LC_COLLATE orders texts byte by byte (the C and POSIX
// locales), so that strcmp gives the same order as strcoll.
bool collation_is_byte_order();

// Eight bytes of text's transform for the current LC_COLLATE from byte skip
// on, packed big-endian (bytes past the transform's end are 0), with the
// lowest spare_bits bits cleared. For texts whose transforms agree in
// their first skip bytes, differing pieces order as strcoll orders the
// texts; equal pieces say nothing.
uint64_t collation_piece(const char* text, size_t skip, int spare_bits);

// The whole transform of text for the current LC_COLLATE, kept in arena:
// transforms compare with strcmp as strcoll compares their texts, save on
// the few pairs where glibc's strxfrm and strcoll disagree.
const char* collation_key(const char* text, text_arena* arena);

// The same for byte order: a piece of text itself, ordering as strcmp does.
uint64_t byte_piece(const char* text, size_t skip, int spare_bits);
