#include "support/version_key.h"

#include <cstring>

namespace {

bool is_digit(unsigned byte) { return byte - '0' < 10; }

// Collects the key bytes from byte skip on, the key's bytes counted in
// at, until eight are held.
struct piece_builder {
  size_t skip;
  size_t at = 0;
  uint64_t piece = 0;

  bool full() const { return at >= skip + 8; }
  void put(unsigned byte) {
    if (at >= skip && at < skip + 8) piece |= uint64_t{byte & 0xff} << (56 - 8 * (at - skip));
    at++;
  }
  void put_bytes(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count && !full(); i++) put(bytes[i]);
  }
};

// A count of at least 1 in bytes that order as the counts do: as many 0xff
// as whole steps of 254, then the rest as one byte from 1 to 254.
void put_rising_count(piece_builder& key, size_t count) {
  for (; count > 254 && !key.full(); count -= 254) key.put(0xff);
  key.put(static_cast<unsigned>(count));
}

// A count of at least 1 in bytes that order the other way: as many 0x01 as
// whole steps of 253, then the rest as one byte from 0xfd down to 0x02.
void put_falling_count(piece_builder& key, size_t count) {
  for (; count > 253 && !key.full(); count -= 253) key.put(0x01);
  key.put(0xff - static_cast<unsigned>(count));
}

}  // namespace

// strverscmp compares bytes until they differ and then judges by the run
// of digits the difference falls in: a run that starts with 1 to 9 is a
// whole number (the longer run is the larger, equal lengths compare by
// digit, a run that ends first is lower); a run of leading zeros is a
// fraction (more zeros are lower, zeros alone above zeros and digits, and
// after its first other digit the bytes compare as they are). Outside the
// runs bytes compare as they are. The key says the same in plain byte
// order: every byte but the digits as it is; a whole number as one byte
// '0' + its length (to 8, '9' and its length beyond) followed by its
// digits; a fraction as '0', its count of zeros falling, 0x01 and the
// digits after the zeros, or 0x02 for zeros alone. The markers lie among
// the digits, so a run compares with a byte outside it as its first digit
// would, and a zero run stays below a whole number.
uint64_t version_piece(const char* name, size_t skip) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  piece_builder key{skip};
  size_t i = 0;
  while (bytes[i] != '\0' && !key.full()) {
    if (!is_digit(bytes[i])) {
      key.put(bytes[i++]);
      continue;
    }
    size_t zeros = i;
    while (bytes[i] == '0') i++;
    zeros = i - zeros;
    size_t start = i;
    while (is_digit(bytes[i])) i++;
    size_t length = i - start;
    if (zeros == 0 && length <= 8) {
      key.put('0' + static_cast<unsigned>(length));
    } else if (zeros == 0) {
      key.put('9');
      put_rising_count(key, length);
    } else {
      key.put('0');
      put_falling_count(key, zeros);
      key.put(length > 0 ? 0x01 : 0x02);
    }
    key.put_bytes(bytes + start, length);
  }
  return key.piece;
}

// strverscmp runs from the start of the digits that lead up to the first
// difference: after a non-digit its state is the initial one, so the
// common beginning before those digits cannot change its result, and
// equal bytes are passed over at a fraction of its cost per byte.
int version_compare(const char* a, const char* b) {
  size_t k = 0;
  while (a[k] == b[k] && a[k] != '\0') k++;
  while (k > 0 && is_digit(static_cast<unsigned char>(a[k - 1]))) k--;
  return strverscmp(a + k, b + k);
}
