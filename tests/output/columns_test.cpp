/*
 * Compares captured standard output with exact text to check the padding between columns, the
 * choice of column count and widths, the table layouts, the file type marks and short entries. The
 * tests fill a shared entry table, change the global settings and print, so a setting stays in
 * force for later checks of the same test. Column fitting is also tested by itself in both fill
 * directions, which tells a wrong choice of widths from wrong padding.
 */
#include "output/columns.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "output/names.h"
#include "output_test_support.h"

namespace {

class PadToColumn : public output_test {};

TEST_F(PadToColumn, UsesTabsOnlyUpToTheTarget) {
  struct pad_case {
    int tab_size, from, to;
    std::string text;
  };
  // A tab is expected where to / tab_size is greater than (from + 1) / tab_size, and a space
  // elsewhere. From 7 to 16 with stops of 8, 2 > 1 gives a tab to 8 and then another to 16; from
  // 15 to 17, 2 > 2 fails and two spaces follow. Tab size 0 means spaces throughout.
  const std::vector<pad_case> cases = {
      {8, 5, 8, "\t"},   {8, 7, 8, " "},   {8, 7, 16, "\t\t"}, {0, 5, 8, "   "},
      {8, 9, 17, "\t "}, {8, 6, 7, " "},   {8, 8, 8, ""},      {4, 1, 9, "\t\t "},
      {8, 15, 17, "  "}, {8, 0, 16, "\t\t"},
      // Longer than the run the padding is written from.
      {0, 0, 130, std::string(130, ' ')}, {1, 0, 70, std::string(69, '\t') + " "},
  };
  for (const pad_case& c : cases) {
    settings.tab_size = c.tab_size;
    EXPECT_EQ(captured_stdout([&] { pad_to_column(c.from, c.to); }), c.text)
        << "tab " << c.tab_size << " from " << c.from << " to " << c.to;
  }
}

// Makes names of equal width ending in i % 10, so the expected text shows their order; from the
// eleventh name on the digits repeat. width must be at least 1, as width - 1 is turned into a
// size_t.
std::vector<std::string> numbered(int count, int width) {
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    std::string digit(1, static_cast<char>('0' + i % 10));
    names.push_back(std::string(static_cast<size_t>(width - 1), 'n') + digit);
  }
  return names;
}

class Layouts : public output_test {
 protected:
  std::string printed(listing_layout layout) {
    settings.layout = layout;
    return captured_stdout(print_entries);
  }
  int fitted(bool downwards) {
    reset_column_layouts();
    return fit_columns(downwards);
  }
};

// Column 24 is a tab stop that the padding after the eighth name reaches.
TEST_F(Layouts, TenNarrowNamesFitOneRow) {
  fill_table(numbered(10, 1));
  EXPECT_EQ(fitted(true), 10);
  EXPECT_EQ(fitted(false), 10);
  for (int tab_size : {8, 0}) {
    settings.tab_size = tab_size;
    // Each one-character name takes three columns with its gap of two. The gap from 22 to 24
    // becomes a tab, but the one from 7 to 9 stays two spaces although it passes stop 8, because a
    // tab there would cover a single column.
    const std::string row =
        tab_size ? "0  1  2  3  4  5  6  7\t8  9\n" : "0  1  2  3  4  5  6  7  8  9\n";
    EXPECT_EQ(printed(layout_vertical), row);
    EXPECT_EQ(printed(layout_across), row);
  }
}

// Far more candidates than entries: only as many as there are entries are
// ever used, so the output is that of an ordinary width.
TEST_F(Layouts, HugeLineWidthPrintsLikeAnOrdinaryOne) {
  settings.line_width = 100000000;
  settings.tab_size = 0;
  fill_table(numbered(10, 1));
  EXPECT_EQ(fitted(true), 10);
  EXPECT_EQ(printed(layout_vertical), "0  1  2  3  4  5  6  7  8  9\n");
  EXPECT_EQ(printed(layout_across), "0  1  2  3  4  5  6  7  8  9\n");
  EXPECT_EQ(printed(layout_commas), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9\n");
}

TEST_F(Layouts, NineWideNamesDownwardsLeaveTheLastColumnEmpty) {
  fill_table(numbered(9, 15));
  ASSERT_EQ(fitted(true), 4);
  const int* widths = chosen_column_widths();
  // Four columns need three rows for nine names, so going down they fill three columns and the
  // fourth keeps the minimum width of 3. The others take 15 plus a gap of 2.
  EXPECT_EQ(std::vector<int>(widths, widths + 4), (std::vector<int>{17, 17, 17, 3}));
  EXPECT_EQ(printed(layout_vertical),
            "nnnnnnnnnnnnnn0  nnnnnnnnnnnnnn3  nnnnnnnnnnnnnn6\n"
            "nnnnnnnnnnnnnn1  nnnnnnnnnnnnnn4  nnnnnnnnnnnnnn7\n"
            "nnnnnnnnnnnnnn2  nnnnnnnnnnnnnn5  nnnnnnnnnnnnnn8\n");
}

TEST_F(Layouts, NineWideNamesAcrossFillFourColumns) {
  fill_table(numbered(9, 15));
  ASSERT_EQ(fitted(false), 4);
  const int* widths = chosen_column_widths();
  // Across, the fourth column holds names 3 and 7; being last it needs no gap, hence 15.
  EXPECT_EQ(std::vector<int>(widths, widths + 4), (std::vector<int>{17, 17, 17, 15}));
  EXPECT_EQ(printed(layout_across),
            "nnnnnnnnnnnnnn0  nnnnnnnnnnnnnn1  nnnnnnnnnnnnnn2  nnnnnnnnnnnnnn3\n"
            "nnnnnnnnnnnnnn4  nnnnnnnnnnnnnn5  nnnnnnnnnnnnnn6  nnnnnnnnnnnnnn7\n"
            "nnnnnnnnnnnnnn8\n");
}

TEST_F(Layouts, TinyLineWidthsGiveOneColumn) {
  fill_table(numbered(3, 1));
  for (int width : {1, 2}) {
    settings.line_width = width;
    EXPECT_EQ(fitted(true), 1) << width;
    EXPECT_EQ(printed(layout_vertical), "0\n1\n2\n") << width;
    EXPECT_EQ(printed(layout_across), "0\n1\n2\n") << width;
    EXPECT_EQ(printed(layout_commas), "0, \n1, \n2\n") << width;
  }
}

TEST_F(Layouts, OneEntryInEveryShortLayout) {
  fill_table({"only"});
  for (listing_layout layout :
       {layout_single_column, layout_vertical, layout_across, layout_commas})
    EXPECT_EQ(printed(layout), "only\n") << layout;
}

TEST_F(Layouts, CommaListWrapsBeforeReachingTheWidth) {
  settings.line_width = 10;
  fill_table({"abc", "def", "ghi"});
  // After "abc, " the line is at 5, and def with its comma and space would reach 10, which is not
  // below the width, so the line breaks. The last name has no separator and ends at 8, so it
  // stays.
  EXPECT_EQ(printed(layout_commas), "abc, \ndef, ghi\n");
  fill_table({"a-very-long-name", "b", "another-long-one"});
  EXPECT_EQ(printed(layout_commas), "a-very-long-name, \nb, \nanother-long-one\n");
}

TEST_F(Layouts, ColumnsUseTabsWhenATabStopFits) {
  fill_table({"aaaaaa", "bbbbbb", "cccccc"});
  EXPECT_EQ(printed(layout_vertical), "aaaaaa\tbbbbbb\tcccccc\n");
  settings.tab_size = 0;
  EXPECT_EQ(printed(layout_across), "aaaaaa  bbbbbb  cccccc\n");
}

TEST_F(Layouts, ColumnWidthsFollowTheWidestEntry) {
  settings.line_width = 20;
  fill_table({"a", "bbbbbbbbbb", "c", "d"});
  // Three columns take 3 + 12 + 3 = 18, below 20. A fourth would make it 21, because even a last
  // column with a one-character name counts as 3.
  EXPECT_EQ(fitted(false), 3);
  EXPECT_EQ(printed(layout_across), "a  bbbbbbbbbb  c\nd\n");
  EXPECT_EQ(fitted(true), 3);
  EXPECT_EQ(printed(layout_vertical), "a\t    c\nbbbbbbbbbb  d\n");
}

TEST_F(Layouts, LaterTablesMayUseMoreCandidates) {
  fill_table(numbered(3, 1));
  EXPECT_EQ(printed(layout_vertical), "0  1  2\n");
  fill_table(numbered(12, 1));
  EXPECT_EQ(printed(layout_vertical), "0  1  2  3  4  5  6  7\t8  9  0  1\n");
  fill_table(numbered(2, 1));
  EXPECT_EQ(printed(layout_across), "0  1\n");
}

// Names whose shown text differs from the name are kept as shown when
// measured, and printed from there, in every column layout.
TEST_F(Layouts, HiddenCharactersShowAsMeasured) {
  settings.hide_control_chars = true;
  settings.tab_size = 0;
  fill_table({"a\tb", "cd", "e\x01", "f"});
  EXPECT_EQ(printed(layout_vertical), "a?b  cd  e?  f\n");
  EXPECT_EQ(printed(layout_across), "a?b  cd  e?  f\n");
  EXPECT_EQ(printed(layout_commas), "a?b, cd, e?, f\n");
  settings.line_width = 9;
  EXPECT_EQ(printed(layout_vertical), "a?b  e?\ncd   f\n");
  EXPECT_EQ(printed(layout_across), "a?b  cd\ne?   f\n");
}

TEST_F(Layouts, SingleColumnWritesNoOffsetsButCountsMarks) {
  settings.marks = marks_file_type;
  fill_table({"d", "f"}, {040755, 0100644});
  EXPECT_EQ(printed(layout_single_column), "d/\nf\n");
  // d and its mark are two bytes and f is one; the newlines are not counted.
  EXPECT_EQ(output_offset, 3);
}

class TypeMarks : public output_test {};

TEST_F(TypeMarks, ByFileTypeAndStyle) {
  struct mark_case {
    uint32_t mode;
    const char* file_type;
    const char* classify;
  };
  // The modes 0744, 0654 and 0645 each add one execute bit, for owner, group and others in turn,
  // and any one of them earns the star. On a directory the slash takes precedence.
  const std::vector<mark_case> cases = {
      {0100644, "", ""},   {0100744, "", "*"},  {0100654, "", "*"},  {0100645, "", "*"},
      {040755, "/", "/"},  {0120777, "@", "@"}, {010644, "|", "|"},  {0140755, "=", "="},
      {020644, "", ""},    {060644, "", ""},
  };
  for (const mark_case& c : cases) {
    for (mark_style style : {marks_file_type, marks_classify}) {
      settings.marks = style;
      const char* expected = style == marks_classify ? c.classify : c.file_type;
      output_offset = 0;
      EXPECT_EQ(captured_stdout([&] { put_type_mark(c.mode); }), expected) << std::oct << c.mode;
      EXPECT_EQ(has_type_mark(c.mode), *expected != 0) << std::oct << c.mode;
      EXPECT_EQ(output_offset, *expected ? 1 : 0) << std::oct << c.mode;
    }
  }
}

class ShortEntry : public output_test {};

TEST_F(ShortEntry, InodeBlocksNameAndMark) {
  settings.show_inode = true;
  settings.show_blocks = true;
  settings.listing_block_size = 1024;
  settings.marks = marks_classify;
  std::vector<sample_entry> samples(3);
  const struct {
    const char* name;
    uint32_t mode;
    uint64_t ino;
    uint64_t blocks;
  } fields[] = {{"run", 0100755, 42, 16}, {"link", 0120777, 7, 16}, {"big", 0100644, 123456789, 2}};
  for (size_t i = 0; i < samples.size(); i++) {
    samples[i].name = fields[i].name;
    samples[i].status.mode = fields[i].mode;
    samples[i].status.ino = fields[i].ino;
    samples[i].status.blocks = fields[i].blocks;
  }
  fill_table(samples);
  table.block_width = 5;
  // The entries hold blocks in units of 512 bytes, so 16 show as 8 with a listing block of 1024,
  // while the link shows 0.
  EXPECT_EQ(captured_stdout(print_entries), "     42     8 run*\n      7     0 link@\n123456789     1 big\n");
  EXPECT_EQ(entry_short_width(&table.entries[0]), 8 + 6 + 3 + 1);
  EXPECT_EQ(entry_short_width(&table.entries[1]), 8 + 6 + 4 + 1);
  // The inode column counts as 7 places and a space even for this nine-digit number.
  EXPECT_EQ(entry_short_width(&table.entries[2]), 8 + 6 + 3);
}

}  // namespace
