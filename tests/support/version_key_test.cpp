#include "support/version_key.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// The whole key of a name, put together from its pieces up to the first 0.
std::string whole_key(const std::string& name) {
  std::string key;
  for (size_t skip = 0;; skip += 8) {
    uint64_t piece = version_piece(name.c_str(), skip);
    for (int shift = 56; shift >= 0; shift -= 8) {
      char byte = static_cast<char>(piece >> shift);
      if (byte == '\0') return key;
      key += byte;
    }
  }
}

// Every pair of names: version_compare and their keys (as unsigned bytes)
// compare as strverscmp compares the names, and only equal names have
// equal keys.
void expect_keys_order_as_strverscmp(const std::vector<std::string>& names) {
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back(whole_key(name));
  for (size_t a = 0; a < names.size(); a++) {
    for (size_t b = 0; b < names.size(); b++) {
      int expected = sign(strverscmp(names[a].c_str(), names[b].c_str()));
      ASSERT_EQ(sign(version_compare(names[a].c_str(), names[b].c_str())), expected)
          << '"' << names[a] << "\" \"" << names[b] << '"';
      ASSERT_EQ(sign(keys[a].compare(keys[b])), expected)
          << '"' << names[a] << "\" \"" << names[b] << '"';
      ASSERT_EQ(keys[a] == keys[b], names[a] == names[b]) << '"' << names[a] << "\" \"" << names[b] << '"';
    }
  }
}

// Leading zeros, runs that end early or at the end, digits beside bytes
// below and above them, and runs around the lengths where their counts
// take a second byte.
TEST(VersionKey, HardPairs) {
  std::vector<std::string> names = {
      "",       "0",       "00",       "000",      "01",       "001",     "010",      "0a",
      "00a",    "0.",      "01.",      "012",      "01a",      "1",       "9",        "10",
      "1a",     "1.",      "19",       "99",       "100",      "a",       "a0",       "a00",
      "a01",    "a1",      "a9",       "a10",      "a010",     "a1b",     "a1.b",     "a1.10",
      "a1.9",   "a1.09",   "a1.009",   "file9",    "file10",   "file1.9", "file1.10", "x~1",
      "x\xff",  "x\xc3\xa9" "2", "12345678", "123456789", "99999999", "100000000",
      std::string(253, '0'), std::string(254, '0'), std::string(300, '0'),
      std::string(253, '0') + "7", std::string(254, '0') + "1",
      "1" + std::string(253, '0'), "1" + std::string(254, '0'), "2" + std::string(253, '0'),
      "1" + std::string(300, '0'), "1" + std::string(507, '0'), "1" + std::string(508, '0')};
  expect_keys_order_as_strverscmp(names);
}

// All names of up to four bytes from zero, a nonzero digit, a letter and
// a dot, and random longer ones rich in digits.
TEST(VersionKey, ShortAndRandomNames) {
  const std::string alphabet = "01a.";
  std::vector<std::string> names = {""};
  for (size_t begin = 0, length = 1; length <= 4; length++) {
    size_t end = names.size();
    for (size_t i = begin; i < end; i++)
      for (char c : alphabet) names.push_back(names[i] + c);
    begin = end;
  }
  std::mt19937 random(21);
  const std::string bytes = "0000001239a.-_Z~\xc3\xff";
  for (int i = 0; i < 300; i++) {
    std::string name;
    for (int length = static_cast<int>(random() % 30); length > 0; length--)
      name += bytes[random() % bytes.size()];
    names.push_back(name);
  }
  expect_keys_order_as_strverscmp(names);
}

TEST(VersionKey, PiecesAreKeyBytesBigEndian) {
  EXPECT_EQ(version_piece("abcdefghij", 0), 0x6162636465666768u);
  EXPECT_EQ(version_piece("abcdefghij", 8), 0x696a000000000000u);
  // A number of three digits: its length as '3', then the digits.
  EXPECT_EQ(version_piece("v123", 0), 0x7633313233000000u);
}

}  // namespace
