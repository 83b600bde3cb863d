#include "support/utf8.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class Utf8Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { setlocale(LC_CTYPE, saved.c_str()); }
  std::string saved = setlocale(LC_CTYPE, nullptr);
};

// Every continuation byte and some bytes that are none.
std::vector<unsigned char> following_bytes() {
  std::vector<unsigned char> bytes = {0x00, 0x41, 0x7F, 0xC0, 0xC3, 0xE4, 0xF0, 0xFF};
  for (unsigned b = 0x80; b <= 0xBF; b++) bytes.push_back(static_cast<unsigned char>(b));
  return bytes;
}

// Whatever the hand decoder takes, mbrtowc takes alike: same length, same
// character; and the decoder takes every character beyond ASCII, each
// once, so that only broken or cut-short text is left to mbrtowc.
TEST_F(Utf8Test, AgreesWithMbrtowcAndCoversEveryCharacter) {
  const std::vector<unsigned char> following = following_bytes();
  std::vector<bool> seen(0x110000, false);
  size_t taken = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; lead++)
    for (unsigned second = 0; second <= 0xFF; second++)
      for (unsigned char third : following)
        for (unsigned char fourth : following) {
          const unsigned char bytes[4] = {static_cast<unsigned char>(lead),
                                          static_cast<unsigned char>(second), third, fourth};
          const char* text = reinterpret_cast<const char*>(bytes);
          wchar_t wide = 0;
          size_t length = decode_plain_utf8(text, sizeof bytes, &wide);
          if (length == 0) continue;
          // The bytes past the character vary without changing it.
          if ((length < 3 && third != 0x41) || (length < 4 && fourth != 0x41)) continue;
          wchar_t expected = 0;
          mbstate_t state = {};
          ASSERT_EQ(mbrtowc(&expected, text, sizeof bytes, &state), length)
              << std::hex << lead << ' ' << second << ' ' << +third << ' ' << +fourth;
          ASSERT_EQ(wide, expected);
          ASSERT_FALSE(seen[static_cast<size_t>(wide)]) << std::hex << static_cast<unsigned>(wide);
          seen[static_cast<size_t>(wide)] = true;
          taken++;
          wchar_t ignored;
          EXPECT_EQ(decode_plain_utf8(text, length - 1, &ignored), 0u) << "cut short";
        }
  // U+0080 to U+10FFFF without the surrogates.
  EXPECT_EQ(taken, 0x110000u - 0x80u - 0x800u);
}

TEST_F(Utf8Test, LeavesAsciiAndBrokenFormsToMbrtowc) {
  const char* texts[] = {"a", "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
                         "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xC3",
                         "\xC3\x41", "\x80"};
  for (const char* text : texts) {
    wchar_t wide;
    EXPECT_EQ(decode_plain_utf8(text, strlen(text), &wide), 0u) << text;
  }
}

TEST_F(Utf8Test, KnowsTheLocalesEncoding) {
  EXPECT_TRUE(locale_is_utf8());
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_FALSE(locale_is_utf8());
}

// The encoder writes every character as the C library's own conversion
// does, and the hand decoder reads it back.
TEST_F(Utf8Test, EncodesEveryCharacterAsWcrtomb) {
  for (uint32_t c = 1; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char ours[4], theirs[MB_LEN_MAX];
    mbstate_t state{};
    size_t length = encode_utf8(c, ours);
    ASSERT_EQ(length, wcrtomb(theirs, static_cast<wchar_t>(c), &state)) << c;
    ASSERT_EQ(memcmp(ours, theirs, length), 0) << c;
    if (length == 1) continue;
    wchar_t back = 0;
    ASSERT_EQ(decode_plain_utf8(ours, length, &back), length) << c;
    ASSERT_EQ(static_cast<uint32_t>(back), c);
  }
}

}  // namespace
