// Short collation keys: the leading bytes of a text's strxfrm transform,
// which order texts as strcoll does wherever they differ.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether the current LC_COLLATE orders texts byte by byte, so that strcmp
// gives the same order as strcoll: the C and POSIX locales, and those
// without collation rules (C.UTF-8), found by their transform, which
// leaves a few probe texts as they are (not in the reference build, which
// orders every other locale by strcoll). The check build compares every
// neighbour of a byte order with strcoll as well.
bool collation_is_byte_order();

// The level that separates glibc's transforms: primary weights come first,
// up to the first byte of this value.
inline constexpr unsigned char collation_level_end = 0x01;

// The leading bytes of text's transform for the current LC_COLLATE, up to
// and including the first collation_level_end (the end of its primary
// weights), at most capacity bytes: copies them to prefix and returns
// their count.
size_t primary_prefix(const char* text, unsigned char* prefix, size_t capacity);

// Bytes skip to skip + 7 of the length bytes at bytes as a number,
// big-endian and padded with zeros, the lowest spare_bits cleared.
uint64_t packed_piece(const char* bytes, size_t length, size_t skip, int spare_bits);

// The same for byte order: a piece of text itself, ordering as strcmp does.
uint64_t byte_piece(const char* text, size_t skip, int spare_bits);
