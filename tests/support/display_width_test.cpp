#include "support/display_width.h"

#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Switches the character-type locale for one test and restores it after.
class DisplayWidthTest : public ::testing::Test {
 protected:
  void TearDown() override { setlocale(LC_CTYPE, saved.c_str()); }
  // Setting a locale that is not installed returns null. The fatal assertion then leaves this
  // helper only, and the test body goes on.
  void use_locale(const char* name) { ASSERT_NE(setlocale(LC_CTYPE, name), nullptr) << name; }
  // Passing null only queries the locale. The name is copied, since a later setlocale call may
  // overwrite the returned text.
  std::string saved = setlocale(LC_CTYPE, nullptr);
};

struct width_case {
  const char* text;
  int flags;
  int expected;
};

constexpr int no_flags = 0;
constexpr int both_flags = width_count_invalid | width_count_unprintable;

void check(const width_case* cases, size_t count, const char* locale) {
  for (size_t i = 0; i < count; i++) {
    const width_case& c = cases[i];
    // The length comes from strlen, so a table text cannot contain a null character;
    // OnlyLengthBytesAreRead covers that case.
    int length = static_cast<int>(strlen(c.text));
    EXPECT_EQ(display_width(c.text, length, c.flags), c.expected)
        << locale << ": case " << i << " flags " << c.flags;
  }
}

TEST_F(DisplayWidthTest, Utf8) {
  use_locale("C.UTF-8");
  // Some literals are split before "b" because a hex escape would otherwise swallow it as another
  // digit. Two ideographs and ".txt" give 2 + 2 + 4 = 8.
  const width_case cases[] = {
      {"", no_flags, 0},
      {"abc", no_flags, 3},
      {"\xc3\xa9", no_flags, 1},              // e with acute accent
      {"a\xc3\xa9z", no_flags, 3},
      {"\xe4\xb8\xad", no_flags, 2},          // CJK ideograph
      {"\xe4\xb8\xad\xe6\x96\x87.txt", no_flags, 8},
      {"\xff", no_flags, -1},
      {"\xff", width_count_invalid, 1},
      {"a\xff\xfe" "b", width_count_invalid, 4},  // one column per invalid byte
      {"\xe4\xb8", no_flags, -1},             // cut short at the end
      {"\xe4\xb8", width_count_invalid, 1},
      {"ab\xe4\xb8", both_flags, 3},
      {"\t", no_flags, -1},
      {"\t", width_count_unprintable, 1},
      {"\t", width_count_invalid, -1},
      {"a\x7f" "b", both_flags, 3},
      {"$", no_flags, 1},
      {"@", no_flags, 1},
      {"`", no_flags, 1},
      {"$@`", no_flags, 3},
      {"\xcc\x81", no_flags, 0},              // combining acute accent
  };
  check(cases, std::size(cases), "C.UTF-8");
}

TEST_F(DisplayWidthTest, SingleByteLocale) {
  use_locale("C");
  const width_case cases[] = {
      {"", no_flags, 0},
      {"abc", no_flags, 3},
      {"caf\xe9", no_flags, -1},
      {"caf\xe9", width_count_unprintable, 4},
      {"caf\xe9", width_count_invalid, -1},
      {"\t", no_flags, -1},
      {"\t", width_count_unprintable, 1},
      {"$@`", no_flags, 3},
  };
  check(cases, std::size(cases), "C");
}

TEST_F(DisplayWidthTest, OnlyLengthBytesAreRead) {
  use_locale("C.UTF-8");
  // A length of 2 stops just before the invalid byte, which without flags would make the result
  // -1.
  const char text[] = "ab\xff\t";
  EXPECT_EQ(display_width(text, 2, no_flags), 2);
  EXPECT_EQ(display_width(text, 0, no_flags), 0);
  const char with_null[] = {'a', '\0', 'b'};
  EXPECT_EQ(display_width(with_null, 3, no_flags), 2);  // a null character has width 0
  use_locale("C");
  EXPECT_EQ(display_width(text, 2, no_flags), 2);
  EXPECT_EQ(display_width(text, 0, no_flags), 0);
}

// The one-pass measure of UTF-8 gives what display_width gives with both
// flags, and the length: ASCII of every kind, the plain forms, and after
// them the forms it leaves to display_width (overlong, surrogate, beyond
// U+10FFFF, stray continuation bytes, a character cut short).
TEST_F(DisplayWidthTest, OnePassUtf8MeasureMatchesDisplayWidth) {
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8"}) {
    if (!setlocale(LC_CTYPE, locale)) continue;
    for (const char* text :
         {"", "plain", "$@`\t\x01\x7f", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
          "e\xcc\x81", "\xf0\x9f\x98\x80" "x", "\xc0\xaf" "ab", "\xed\xa0\x80" "z",
          "\xf4\x90\x80\x80", "\x80\xbf" "q", "ab\xe6\x97", "\xc3\xa9\xff\xc3\xa9",
          "\xe2\x80\x8b\xc2\xa0\xef\xbb\xbf",
          // Around the whole words of ASCII taken at once: a word short, one
          // word, more than one, control characters in them, and what
          // comes after a word (a plain form, one cut short, a broken byte).
          "abcdefg", "abcdefgh", "abcdefghijklmnopq", "\x01\x02\x03\x04\x05\x06\x07\x08\x7f",
          "abcdefg\xc3\xa9", "abcdefgh\xe4\xb8\xad", "abcdefghij\xe6\x97",
          "abcdefghijklmnop\xff" "abc", "\xc3\xa9" "abcdefghijklmnop"}) {
      size_t length = 99;
      int width = utf8_text_width(text, &length, current_character_locale());
      EXPECT_EQ(length, strlen(text)) << locale << ": " << text;
      EXPECT_EQ(width, display_width(text, static_cast<int>(strlen(text)), both_flags))
          << locale << ": " << text;
    }
  }
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += piece;
  return text;
}

// Past the words of ASCII, text is measured 64 bytes at a time, each
// character looked up by its bytes: characters across the boundary
// between two of those, texts shorter than a word, continuation bytes
// that continue nothing (alone, or where a form takes an ASCII byte), the
// same form again (found, not decoded), and forms cut short or broken in
// a later part.
TEST_F(DisplayWidthTest, MeasureByPartsMatchesDisplayWidth) {
  const std::string cjk = "\xe4\xb8\xad", accent = "\xc3\xa9", emoji = "\xf0\x9f\x98\x80";
  const std::string texts[] = {
      accent, accent + "\x80", "\x80", "a\x80", "\xe4\x41\x80\x80", "\xe4\x41\x80\x80\x80",
      accent + accent + accent, repeated(cjk, 30), "a" + repeated(accent, 40),
      repeated(emoji, 20) + "z", "abcdefgh" + repeated(accent + "x" + cjk, 12),
      repeated(cjk, 21) + accent, repeated(cjk, 30) + "\xe4\xb8", repeated(accent, 40) + "\xff",
      repeated(accent, 40) + "\xe0\x80\x80", repeated("\xcc\x81" + accent, 25),
      "\x01" + accent + "\x7f\t" + cjk};
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"}) {
    if (!setlocale(LC_CTYPE, locale)) continue;
    for (const std::string& text : texts) {
      size_t length = 0;
      int width = utf8_text_width(text.c_str(), &length, current_character_locale());
      EXPECT_EQ(length, text.size()) << locale << ": " << text;
      EXPECT_EQ(width, display_width(text.c_str(), static_cast<int>(text.size()), both_flags))
          << locale << ": " << text;
    }
  }
}

// The width pages give wcwidth for every code point, in every locale the
// tests use, and are filled anew when the locale changes: a page kept
// from the locale before would give that locale's widths ("C" between
// the others tells non-ASCII apart from them).
TEST_F(DisplayWidthTest, WidthPagesGiveWcwidthForEveryCharacter) {
  int locales_checked = 0;
  for (const char* locale : {"C.UTF-8", "C", "en_US.UTF-8", "de_DE.UTF-8", "C", "cs_CZ.UTF-8"}) {
    if (!setlocale(LC_CTYPE, locale)) continue;
    prepare_character_widths(current_character_locale());
    int differing = 0;
    wchar_t first_differing = 0;
    for (wchar_t wide = 0; wide <= 0x10FFFF + 16; wide++) {
      if (character_width(wide) == wcwidth(wide)) continue;
      if (differing++ == 0) first_differing = wide;
    }
    EXPECT_EQ(differing, 0) << locale << ": first at U+" << std::hex
                            << static_cast<unsigned>(first_differing);
    locales_checked++;
  }
  EXPECT_GE(locales_checked, 3) << "C.UTF-8 and C are always there";
}

}  // namespace
