// Version keys: byte strings that order names as strverscmp orders them,
// so that a version sort can compare integers taken from its keys.
#pragma once
#include <cstddef>
#include <cstdint>

// Eight bytes of name's version key from byte skip on, packed big-endian
// (0 past the key's end). The keys of two names compare as unsigned bytes
// (a key that ends first is lower) exactly as strverscmp compares the
// names, and equal keys belong to equal names. A key holds no 0 byte, so
// a piece whose last byte is 0 holds its end.
uint64_t version_piece(const char* name, size_t skip);

// strverscmp of a and b, quicker where they share a long beginning.
int version_compare(const char* a, const char* b);
