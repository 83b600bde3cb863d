#include "output/columns.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/settings.h"
#include "output/long_line.h"
#include "output/colors.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "support/alloc.h"
#include "support/column_fit.h"
#include "support/human_size.h"

// The short widths of the table's entries and the lengths of their shown
// texts, measured once per table (so that printing need not find a name's
// end again), the column widths of the chosen candidate, and the fitting's scratch space.
// Each name is quoted, hidden and measured once, when the widths are
// measured. The few shown texts that differ from their names are kept for
// printing in shown_store, found through kept_texts (in entry order) and a
// bit per entry that tells which entries have one, so that the common
// entry costs a bit, not a pointer.
struct kept_text {
  int index;
  size_t at;  // offset of the NUL-terminated text in shown_store
};
static int* entry_widths = nullptr;
static size_t* shown_lengths = nullptr;
static int* fit_scratch = nullptr;
static uint64_t* text_kept = nullptr;
static kept_text* kept_texts = nullptr;
static int kept_count = 0;
static int kept_capacity = 0;
static char* shown_store = nullptr;
static size_t shown_used = 0;
static size_t shown_capacity = 0;
static int* candidate_widths = nullptr;
static int measured_capacity = 0;
static int candidate_capacity = 0;
static int candidate_count = 0;

static void put_newline() { put_uncounted('\n'); }

static void put_spaces(int count) {
  for (int i = 0; i < count; i++) put_uncounted(' ');
}

// text right-aligned in width columns, then one space (longer texts whole).
static void put_right_aligned(const char* text, int width) {
  int length = static_cast<int>(strlen(text));
  put_spaces(width - length);
  put_uncounted(text, static_cast<size_t>(length));
  put_uncounted(' ');
}

// The mark character of mode, or 0 when it has none.
static char type_mark_of(uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return settings.marks == marks_classify && (mode & 0111) ? '*' : 0;
    case S_IFDIR:
      return '/';
    case S_IFLNK:
      return '@';
    case S_IFIFO:
      return '|';
    case S_IFSOCK:
      return '=';
    default:
      return 0;
  }
}

bool has_type_mark(uint32_t mode) { return type_mark_of(mode) != 0; }

void put_type_mark(uint32_t mode) {
  char mark = type_mark_of(mode);
  if (mark) put_counted(mark);
}

// The short form of entry with its name already shown as text.
static void print_short_as(const file_entry* entry, const char* text, size_t length) {
  char buffer[size_text_capacity];
  if (settings.show_inode)
    put_right_aligned(format_size_nearest(entry_status(*entry).ino, buffer, 1, 1), 7);
  if (settings.show_blocks)
    put_right_aligned(format_size(shown_blocks(entry_status(*entry)), buffer, 512,
                                  settings.listing_block_size, rounding_ceiling),
                      table.block_width);
  print_shown_name(entry->name, text, length, color_mode_of(entry), entry_target_ok(*entry));
  if (settings.marks != marks_none) put_type_mark(entry_mode(*entry));
}

void print_entry_short(const file_entry* entry) {
  char room[shown_name_room];
  shown_name shown = show_name(entry->name, settings.name_quoting, false, room);
  print_short_as(entry, shown.text, shown.length);
  release_shown_name(&shown);
}

// The columns of the short form beside the name's own width.
static int width_beside_name(const file_entry* entry) {
  int width = 0;
  if (settings.show_inode) width += 8;
  if (settings.show_blocks) width += table.block_width + 1;
  if (settings.marks != marks_none && has_type_mark(entry_mode(*entry))) width += 1;
  return width;
}

int entry_short_width(const file_entry* entry) {
  return quote_and_measure(false, entry->name, settings.name_quoting) + width_beside_name(entry);
}

// Keeps text (length bytes) as the shown form of entry index; entries are
// measured in order, so kept_texts stays sorted by index.
static void keep_shown_text(int index, const char* text, size_t length) {
  if (shown_used + length + 1 > shown_capacity) {
    shown_capacity = std::max(2 * shown_capacity, shown_used + length + 1 + 4096);
    shown_store = static_cast<char*>(realloc_or_die(shown_store, shown_capacity));
  }
  memcpy(shown_store + shown_used, text, length);
  shown_store[shown_used + length] = '\0';
  if (kept_count == kept_capacity) {
    kept_capacity = kept_capacity ? 2 * kept_capacity : 64;
    kept_texts = static_cast<kept_text*>(
        realloc_or_die(kept_texts, static_cast<size_t>(kept_capacity) * sizeof(kept_text)));
  }
  kept_texts[kept_count++] = {index, shown_used};
  text_kept[index / 64] |= uint64_t{1} << (index % 64);
  shown_used += length + 1;
}

// Quotes, hides and measures entry index once, keeping its width and, when
// it differs from the name, its shown text.
static void measure_entry(int index) {
  const file_entry* entry = &table.entries[index];
  char room[shown_name_room];
  shown_name shown = show_name(entry->name, settings.name_quoting, true, room);
  entry_widths[index] = shown.width + width_beside_name(entry);
  shown_lengths[index] = shown.length;
  if (shown.text != entry->name) keep_shown_text(index, shown.text, shown.length);
  release_shown_name(&shown);
}

// measure_entry for a name shown as it is, with the character locale's
// facts read once for the table: nothing is kept.
static void measure_unchanged_entry(int index, const character_locale& facts) {
  const file_entry* entry = &table.entries[index];
  entry_widths[index] =
      unchanged_name_width(entry->name, facts, &shown_lengths[index]) + width_beside_name(entry);
}

// The shown text of entry index as measure_entry found it.
static const char* measured_text(int index) {
  if (!(text_kept[index / 64] >> (index % 64) & 1)) return table.entries[index].name;
  const kept_text* found = std::lower_bound(
      kept_texts, kept_texts + kept_count, index,
      [](const kept_text& kept, int wanted) { return kept.index < wanted; });
  return shown_store + found->at;
}

// The short form of entry index as measured by measure_entry.
static void print_measured_entry(int index) {
  print_short_as(&table.entries[index], measured_text(index), shown_lengths[index]);
}

// count copies of c, written from a run of them as long as the buffer lets.
static void put_repeated(char c, int count) {
  char run[64];
  memset(run, c, sizeof run);
  for (; count > 0; count -= static_cast<int>(sizeof run))
    put_uncounted(run, static_cast<size_t>(std::min<int>(count, sizeof run)));
}

// A tab is written only when the next tab stop is not past to, and a space
// is preferred when that stop is one column away; once a space is, the
// rest are spaces, so the padding is tabs, then spaces, each written at once.
void pad_to_column(int from, int to) {
  int tab = settings.tab_size;
  int tabs = 0;
  for (; tab > 0 && from < to && to / tab > (from + 1) / tab; tabs++) from += tab - from % tab;
  put_repeated('\t', tabs);
  put_repeated(' ', to - from);
}

// Candidates beyond the entry count can never be chosen, so storage grows
// with the table and the largest candidate, never with the line width.
void reset_column_layouts() {
  int max_columns = std::max(settings.line_width / 3, 1);
  candidate_count = std::min(max_columns, std::max(table.count, 1));
  if (table.count > measured_capacity) {
    measured_capacity = table.count;
    size_t bytes = static_cast<size_t>(measured_capacity) * sizeof(int);
    entry_widths = static_cast<int*>(realloc_or_die(entry_widths, bytes));
    shown_lengths = static_cast<size_t*>(realloc_or_die(
        shown_lengths, static_cast<size_t>(measured_capacity) * sizeof(size_t)));
    fit_scratch = static_cast<int*>(realloc_or_die(fit_scratch, bytes));
    text_kept = static_cast<uint64_t*>(
        realloc_or_die(text_kept, (static_cast<size_t>(measured_capacity) + 63) / 64 * 8));
  }
  if (candidate_count > candidate_capacity) {
    candidate_capacity = candidate_count;
    candidate_widths = static_cast<int*>(
        realloc_or_die(candidate_widths, static_cast<size_t>(candidate_capacity) * sizeof(int)));
  }
  shown_used = 0;
  kept_count = 0;
  std::fill_n(text_kept, (static_cast<size_t>(table.count) + 63) / 64, uint64_t{0});
  // The names lie in the order they were read, not in the order of the
  // table: each is asked for a few entries ahead, so that their loads
  // overlap instead of waiting one after another.
  constexpr int names_ahead = 8;
  bool unchanged = names_shown_unchanged();
  const character_locale& facts = current_character_locale();
  for (int i = 0; i < table.count; i++) {
    if (i + names_ahead < table.count) __builtin_prefetch(table.entries[i + names_ahead].name);
    if (unchanged)
      measure_unchanged_entry(i, facts);
    else
      measure_entry(i);
  }
}

int fit_columns(bool downwards) {
  return fit_column_count(entry_widths, table.count, settings.line_width, candidate_count,
                          downwards, candidate_widths, fit_scratch);
}

const int* chosen_column_widths() { return candidate_widths; }

void print_columns_down() {
  int n = table.count;
  int cols = fit_columns(true);
  const int* widths = chosen_column_widths();
  int rows = n / cols + (n % cols != 0);
  for (int row = 0; row < rows; row++) {
    int index = row;
    int column = 0;
    int pos = 0;
    while (true) {
      print_measured_entry(index);
      int width = entry_widths[index];
      int column_width = widths[column++];
      index += rows;
      if (index >= n) break;
      pad_to_column(pos + width, pos + column_width);
      pos += column_width;
    }
    put_newline();
  }
}

void print_columns_across() {
  int n = table.count;
  int cols = fit_columns(false);
  const int* widths = chosen_column_widths();
  print_measured_entry(0);
  int width = entry_widths[0];
  int column_width = widths[0];
  int pos = 0;
  for (int i = 1; i < n; i++) {
    int column = i % cols;
    if (column == 0) {
      put_newline();
      pos = 0;
    } else {
      pad_to_column(pos + width, pos + column_width);
      pos += column_width;
    }
    print_measured_entry(i);
    width = entry_widths[i];
    column_width = widths[column];
  }
  put_newline();
}

// A line is broken before an entry that would reach the line width, unless
// the line is still empty; the ", " after an entry stays on its line.
void print_comma_list() {
  int n = table.count;
  int pos = 0;
  for (int i = 0; i < n; i++) {
    const file_entry* entry = &table.entries[i];
    bool last = i == n - 1;
    char room[shown_name_room];
    shown_name shown = show_name(entry->name, settings.name_quoting, true, room);
    int old = pos;
    pos += shown.width + width_beside_name(entry) + (last ? 0 : 2);
    if (old > 0 && pos >= settings.line_width) {
      put_newline();
      pos -= old;
    }
    print_short_as(entry, shown.text, shown.length);
    release_shown_name(&shown);
    if (!last) put_uncounted(", ", 2);
  }
  put_newline();
}

void print_entries() {
  switch (settings.layout) {
    case layout_long:
      for (int i = 0; i < table.count; i++) {
        print_long_line(&table.entries[i]);
        put_counted('\n');
      }
      break;
    case layout_single_column:
      for (int i = 0; i < table.count; i++) {
        print_entry_short(&table.entries[i]);
        put_newline();
      }
      break;
    case layout_vertical:
      reset_column_layouts();
      print_columns_down();
      break;
    case layout_across:
      reset_column_layouts();
      print_columns_across();
      break;
    case layout_commas:
      print_comma_list();
      break;
  }
}
