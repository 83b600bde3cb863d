// Short collation keys: the leading bytes of a text's strxfrm transform,
// which order texts as strcoll does wherever they differ.
#pragma once
#include <cstdint>

// Whether the current LC_COLLATE orders texts byte by byte (the C and POSIX
// locales), so that strcmp gives the same order as strcoll.
bool collation_is_byte_order();

// The first bytes of text's transform for the current LC_COLLATE, packed
// big-endian into the top bits of the result (bits beyond the transform are
// 0), with the lowest spare_bits bits left 0. When two prefixes differ
// above spare_bits, their order as numbers is the order strcoll gives the
// texts; when they are equal only strcoll can tell.
uint64_t collation_prefix(const char* text, int spare_bits);
