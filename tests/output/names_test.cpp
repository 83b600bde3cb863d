/*
 * Checks how names are quoted, hidden, measured and written, and how the byte positions of written
 * names are collected and printed after the listing. The first tests measure and print the same
 * name and demand one width from both, since a difference would misalign columns. Later ones
 * follow the running output offset into offset lists and from there into the trailer lines.
 * Locale, settings, offset counter and list pointers are process-wide, so the tests set what they
 * depend on before each call.
 */
#include "output/names.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "output_test_support.h"
#include "support/quote.h"

namespace {

struct measured {
  std::string text;
  int width;
};

// Quotes name with the literal style into memory and measures it.
measured quote_into_memory(const std::string& name) {
  measured result{};
  result.text = captured_stdout(
      [&] { result.width = quote_and_measure(true, name.c_str(), settings.name_quoting); });
  // The same name is measured a second time without output, so every test using this helper also
  // checks that both ways agree.
  EXPECT_EQ(quote_and_measure(false, name.c_str(), settings.name_quoting), result.width)
      << "measuring alone disagrees with printing for " << name;
  return result;
}

struct hiding_case {
  const char* locale;
  bool hide;
  std::string name;
  std::string text;
  int width;
};

class QuoteAndMeasure : public output_test {};

void check_hiding_cases(const std::vector<hiding_case>& cases) {
  for (const hiding_case& c : cases) {
    // Width and hiding depend on the process locale, so it is set before each case. A missing
    // locale ends this helper with a failure but not the calling test.
    ASSERT_NE(setlocale(LC_ALL, c.locale), nullptr) << c.locale;
    settings.hide_control_chars = c.hide;
    measured result = quote_into_memory(c.name);
    EXPECT_EQ(result.text, c.text) << c.locale << " hide=" << c.hide << " name " << c.name;
    EXPECT_EQ(result.width, c.width) << c.locale << " hide=" << c.hide << " name " << c.name;
  }
}

TEST_F(QuoteAndMeasure, SingleByteLocaleCountsBytes) {
  // Each byte counts as one column here, a tab and the byte 0xE9 included; with hiding both become
  // question marks.
  check_hiding_cases({
      {"C", false, "abc", "abc", 3},
      {"C", false, "a\tb\xE9", "a\tb\xE9", 4},
      {"C", true, "a\tb\xE9", "a?b?", 4},
      {"C", true, "$@`~ ", "$@`~ ", 5},
  });
}

TEST_F(QuoteAndMeasure, MultibyteHidingRewritesByCharacter) {
  // One question mark replaces one unit: a bad byte such as 0xFF, a character cut off at the end
  // (0xE2 0x82), or a whole control character (0xC2 0x85). Widths are in display columns, so the
  // three-byte character followed by x gives 2 + 1 = 3. The split literals keep the next letter
  // from being read as another hex digit.
  check_hiding_cases({
      {"C.UTF-8", true, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 3},
      {"C.UTF-8", true, "a\xFF" "b", "a?b", 3},
      {"C.UTF-8", true, "ab\xE2\x82", "ab?", 3},
      {"C.UTF-8", true, "\xE4\xB8\xAD" "x", "\xE4\xB8\xAD" "x", 3},
      {"C.UTF-8", true, "a\xC2\x85" "b", "a?b", 3},
      {"C.UTF-8", true, "a\tb\x7F", "a?b?", 4},
      {"C.UTF-8", true, "$@`", "$@`", 3},
      {"C.UTF-8", true, "\xFF\xFE\xC3\xA9", "??\xC3\xA9", 3},
  });
}

// Without hiding the text is left alone and measured in display columns.
TEST_F(QuoteAndMeasure, MultibyteWidthWithoutHiding) {
  // A byte that forms no character still counts as one column, so a, 0xFF and b give 3.
  check_hiding_cases({
      {"C.UTF-8", false, "a\xFF" "b", "a\xFF" "b", 3},
      {"C.UTF-8", false, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 3},
      {"C.UTF-8", false, "\xE4\xB8\xAD", "\xE4\xB8\xAD", 2},
  });
}

// A name shown as it is, measured with the facts read once, has the width
// and length that show_name finds, in every kind of locale.
TEST_F(QuoteAndMeasure, UnchangedNameWidthIsTheShownWidth) {
  const char* names[] = {"", "abc", "a\tb\xE9", "$@`~ ", "\xC3\xA9t\xC3\xA9", "a\xFF" "b",
                         "\xE4\xB8\xAD.txt", "ab\xE2\x82", "abcdefghij\xC3\xA9klmnopqrs"};
  settings.hide_control_chars = false;
  for (const char* locale : {"C", "C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"}) {
    if (!setlocale(LC_ALL, locale)) continue;
    // The facts describe the current locale, so they are fetched again after each change; a locale
    // that is not installed is skipped.
    const character_locale& facts = current_character_locale();
    for (const char* name : names) {
      // No name in the list is 99 bytes long, so a length that was not written would be noticed.
      size_t length = 99;
      int width = unchanged_name_width(name, facts, &length);
      EXPECT_EQ(length, strlen(name)) << locale << ": " << name;
      EXPECT_EQ(width, quote_into_memory(name).width) << locale << ": " << name;
    }
  }
}

// 8191 bytes fit the fixed buffer with the terminator; 8192 need the exact
// one. Hiding then rewrites whichever buffer holds the text.
TEST_F(QuoteAndMeasure, LongNamesAroundTheFixedBuffer) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
    for (size_t length : {8190u, 8191u, 8192u, 8193u, 20000u}) {
      std::string name(length - 1, 'a');
      // The tab is the last byte, so hiding has to reach the very end of the text at every length.
      name += '\t';
      settings.hide_control_chars = false;
      measured shown = quote_into_memory(name);
      EXPECT_EQ(shown.text, name) << locale << " " << length;
      EXPECT_EQ(shown.width, static_cast<int>(length)) << locale << " " << length;
      settings.hide_control_chars = true;
      measured hidden = quote_into_memory(name);
      EXPECT_EQ(hidden.text, std::string(length - 1, 'a') + "?") << locale << " " << length;
      EXPECT_EQ(hidden.width, static_cast<int>(length)) << locale << " " << length;
    }
  }
}

TEST_F(QuoteAndMeasure, MultibyteHidingShrinksALongText) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  settings.hide_control_chars = true;
  std::string name;
  // These 9000 bytes exceed the fixed buffer. The accented letter keeps its two bytes and 0xFF
  // becomes one question mark, so each round still takes three bytes but two columns.
  for (int i = 0; i < 3000; i++) name += "\xC3\xA9\xFF";
  std::string expected;
  for (int i = 0; i < 3000; i++) expected += "\xC3\xA9?";
  measured result = quote_into_memory(name);
  EXPECT_EQ(result.text, expected);
  EXPECT_EQ(result.width, 6000);
}

class ShowName : public output_test {};

// A name that quoting and hiding leave alone is shown from the name itself,
// so callers keep nothing; one they change lies in the room or, when
// longer, in a buffer of its own. Width -1 means: not measured.
TEST_F(ShowName, TellsWhetherTheNameChangedAndMeasuresOnlyWhenAsked) {
  struct row {
    const char* locale;
    bool hide;
    quoting_style style;
    std::string name;
    bool measure;
    bool as_is;
    std::string text;
    int width;
  };
  // Hiding yields a width even when none was asked for, as the third row shows. Quoting comes
  // before hiding: the tab makes the shell style add quotes, and the question mark then replaces
  // it inside them. The C style quotes even a plain x.
  const std::vector<row> rows = {
      {"C.UTF-8", false, style_literal, "plain.txt", false, true, "plain.txt", -1},
      {"C.UTF-8", false, style_literal, "plain.txt", true, true, "plain.txt", 9},
      {"C.UTF-8", true, style_literal, "plain.txt", false, true, "plain.txt", 9},
      {"C.UTF-8", false, style_literal, "\xE6\x97\xA5", false, true, "\xE6\x97\xA5", -1},
      {"C.UTF-8", false, style_literal, "\xE6\x97\xA5", true, true, "\xE6\x97\xA5", 2},
      {"C.UTF-8", true, style_literal, "\xE6\x97\xA5", false, true, "\xE6\x97\xA5", 2},
      {"C.UTF-8", true, style_literal, "a\tb", false, false, "a?b", 3},
      {"C", true, style_literal, "a\xE9", true, false, "a?", 2},
      {"C", true, style_literal, "a$b", true, true, "a$b", 3},
      {"C.UTF-8", false, style_shell, "plain", true, true, "plain", 5},
      {"C.UTF-8", false, style_shell, "a b", false, false, "'a b'", -1},
      {"C.UTF-8", false, style_c, "x", true, false, "\"x\"", 3},
      {"C.UTF-8", true, style_shell, "a\tb", true, false, "'a?b'", 5},
  };
  for (const row& r : rows) {
    ASSERT_NE(setlocale(LC_ALL, r.locale), nullptr);
    settings.hide_control_chars = r.hide;
    quote_options options = {r.style, {}};
    char room[shown_name_room];
    shown_name shown = show_name(r.name.c_str(), &options, r.measure, room);
    std::string where = std::string(r.locale) + " style " + std::to_string(r.style) + " " + r.name;
    // This compares addresses, not text: an unchanged name must be the caller's own storage.
    EXPECT_EQ(shown.text == r.name.c_str(), r.as_is) << where;
    EXPECT_EQ(std::string(shown.text, shown.length), r.text) << where;
    EXPECT_EQ(shown.width, r.width) << where;
    // These texts are short enough for the room, so nothing is allocated, and releasing such a
    // result must be harmless.
    EXPECT_EQ(shown.owned, nullptr) << where;
    release_shown_name(&shown);
  }
}

TEST_F(ShowName, LongTextsGetABufferOfTheirOwn) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  settings.hide_control_chars = true;
  // The text alone is as long as the room, which leaves no place for a terminator.
  std::string name(shown_name_room, '\t');
  char room[shown_name_room];
  quote_options literal = {style_literal, {}};
  shown_name shown = show_name(name.c_str(), &literal, false, room);
  EXPECT_NE(shown.owned, nullptr);
  EXPECT_EQ(std::string(shown.text, shown.length), std::string(shown_name_room, '?'));
  release_shown_name(&shown);
  EXPECT_EQ(shown.owned, nullptr);
}

class PrintQuotedName : public output_test {};

TEST_F(PrintQuotedName, AddsItsBytesAndRecordsOffsetsOnlyInZotanLongMode) {
  settings.zotan_mode = true;
  settings.layout = layout_long;
  offset_list list{};
  output_offset = 5;
  EXPECT_EQ(captured_stdout([&] { print_quoted_name("abc", 0100644, target_found, &list); }),
            "abc");
  EXPECT_EQ(output_offset, 8);
  // Without a list the two bytes still move the counter from 8 to 10, but no offsets are recorded.
  EXPECT_EQ(captured_stdout([&] { print_quoted_name("de", 0100644, target_found, nullptr); }), "de");
  EXPECT_EQ(output_offset, 10);
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.values[0], 5);
  EXPECT_EQ(list.values[1], 8);

  settings.layout = layout_single_column;
  captured_stdout([&] { print_quoted_name("xyz", 0100644, target_found, &list); });
  settings.layout = layout_long;
  settings.zotan_mode = false;
  captured_stdout([&] { print_quoted_name("xyz", 0100644, target_found, &list); });
  // Neither the single-column layout nor the switched-off mode adds to the list, yet both names
  // are counted: 10 + 3 + 3 = 16.
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(output_offset, 16);
  free(list.values);
}

// A character of width 2 in three bytes and one of width 1 in two: the
// offsets count the five bytes, with and without hiding, in every style.
TEST_F(PrintQuotedName, CountsBytesNotDisplayWidth) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  settings.zotan_mode = true;
  settings.layout = layout_long;
  // Five bytes but three display columns: the end offset must be 7 + 5 = 12, not 10.
  const std::string name = "\xE4\xB8\xAD\xC3\xA9";
  for (bool hide : {false, true}) {
    for (quoting_style style : {style_literal, style_shell}) {
      settings.hide_control_chars = hide;
      change_quote_style(settings.name_quoting, style);
      offset_list list{};
      output_offset = 7;
      EXPECT_EQ(
          captured_stdout([&] { print_quoted_name(name.c_str(), 0100644, target_found, &list); }),
          name);
      ASSERT_EQ(list.count, 2u);
      EXPECT_EQ(list.values[0], 7);
      EXPECT_EQ(list.values[1], 12) << "hide=" << hide << " style " << style;
      EXPECT_EQ(output_offset, 12);
      free(list.values);
    }
  }
}

class OffsetsTrailer : public output_test {};

TEST_F(OffsetsTrailer, LineWritesEveryValueOnceAndNothingWhenEmpty) {
  offset_list list{};
  EXPECT_EQ(captured_stdout([&] { print_offsets_line("//M//", &list); }), "");
  EXPECT_EQ(captured_stdout([&] { print_offsets_line("//M//", nullptr); }), "");
  for (int64_t value : {int64_t{0}, int64_t{-2}, int64_t{5000000000}}) append_offset(&list, value);
  EXPECT_EQ(captured_stdout([&] { print_offsets_line("//M//", &list); }),
            "//M// 0 -2 5000000000\n");
  // Printing empties the list but keeps its storage, so the values cannot appear twice and the
  // test still has to free them.
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(captured_stdout([&] { print_offsets_line("//M//", &list); }), "");
  free(list.values);
}

TEST_F(OffsetsTrailer, ListsGrowPastTheirFirstStorage) {
  offset_list list{};
  std::string expected = "//M//";
  for (int64_t i = 0; i < 1000; i++) {
    // Enough entries that the storage must be enlarged several times with the earlier values kept.
    append_offset(&list, i * 3);
    expected += ' ';
    expected += std::to_string(i * 3);
  }
  EXPECT_EQ(captured_stdout([&] { print_offsets_line("//M//", &list); }), expected + "\n");
  free(list.values);
}

TEST_F(OffsetsTrailer, WritesBothListsAndTheStyleKeyword) {
  settings.zotan_mode = true;
  settings.layout = layout_long;
  create_offset_lists();
  // Both lists exist but are empty, so their lines are left out; the options line is written
  // regardless.
  EXPECT_EQ(captured_stdout(print_offsets_trailer), "//ZOTAN-OPTIONS// --quoting-style=literal\n");

  append_offset(name_offsets, 2);
  append_offset(name_offsets, 7);
  append_offset(header_offsets, 9);
  append_offset(header_offsets, 10);
  change_quote_style(settings.name_quoting, style_escape);
  EXPECT_EQ(captured_stdout(print_offsets_trailer),
            "//ZOTAN// 2 7\n//SUBZOTAN// 9 10\n//ZOTAN-OPTIONS// --quoting-style=escape\n");
  // The earlier trailer emptied both lists, so just the new header offset appears and the name
  // line is missing.
  append_offset(header_offsets, 4);
  change_quote_style(settings.name_quoting, style_clocale);
  EXPECT_EQ(captured_stdout(print_offsets_trailer),
            "//SUBZOTAN// 4\n//ZOTAN-OPTIONS// --quoting-style=clocale\n");
  // The test owns the lists it created. The pointers are cleared as well, because later trailers
  // look at these globals and would otherwise follow freed memory.
  for (offset_list** list : {&name_offsets, &header_offsets}) {
    free((*list)->values);
    free(*list);
    *list = nullptr;
  }
}

TEST_F(OffsetsTrailer, NamesEveryStyle) {
  // The words are indexed by the style's numeric value, so they must keep the order of the
  // enumeration, starting from literal at 0.
  const char* words[] = {"literal", "shell", "shell-always", "c", "escape", "locale", "clocale"};
  for (int style = style_literal; style <= style_clocale; style++) {
    change_quote_style(settings.name_quoting, static_cast<quoting_style>(style));
    EXPECT_EQ(captured_stdout(print_offsets_trailer),
              std::string("//ZOTAN-OPTIONS// --quoting-style=") + words[style] + "\n");
  }
}

}  // namespace
