#include "output/names.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "output/colors.h"
#include "output/stdout_writer.h"
#include "support/alloc.h"
#include "support/display_width.h"
#include "support/keywords.h"
#include "support/quoting_style_words.h"

offset_list* name_offsets = nullptr;
offset_list* header_offsets = nullptr;

bool offsets_recorded() { return settings.zotan_mode && settings.layout == layout_long; }

static offset_list* new_offset_list() {
  auto* list = static_cast<offset_list*>(alloc_or_die(sizeof(offset_list)));
  *list = {nullptr, 0, 0};
  return list;
}

void create_offset_lists() {
  name_offsets = new_offset_list();
  header_offsets = new_offset_list();
}

// Doubling keeps appends amortised constant; the storage lives until exit.
void append_offset(offset_list* list, int64_t value) {
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? 2 * list->capacity : 64;
    list->values = static_cast<int64_t*>(
        realloc_or_die(list->values, list->capacity * sizeof(int64_t)));
  }
  list->values[list->count++] = value;
}

// Writes text (length bytes) to out with every byte that the locale does
// not call printable replaced by '?'; out may be text itself. Returns
// whether anything was replaced.
static bool hide_single_byte(const char* text, size_t length, char* out) {
  bool replaced = false;
  for (size_t i = 0; i < length; i++) {
    bool printable = isprint(static_cast<unsigned char>(text[i])) != 0;
    replaced = replaced || !printable;
    out[i] = printable ? text[i] : '?';
  }
  return replaced;
}

// Writes text (length bytes) to out, left to right, with every invalid
// byte, cut-short final sequence and non-printable character replaced by a
// single '?'; stores the length written and whether anything was replaced,
// and returns the display width. The result is never longer than the
// input, so out may be text itself: writing never passes the reading.
static int hide_multibyte(const char* text, size_t length, char* out, size_t* written,
                          bool* replaced) {
  char* next = out;
  int width = 0;
  *replaced = false;
  walk_characters(text, length,
                  [&](const char* start, size_t bytes, character_kind kind, int columns) {
                    if (kind == character_printable) {
                      for (size_t k = 0; k < bytes; k++) next[k] = start[k];
                      next += bytes;
                    } else {
                      *next++ = '?';
                      *replaced = true;
                    }
                    width += columns;
                    return true;
                  });
  *written = static_cast<size_t>(next - out);
  return width;
}

// Hides the characters of text (length bytes) into out as the locale
// asks; stores the length written and whether anything changed, and
// returns the display width.
static int hide_into(const char* text, size_t length, char* out, size_t* written,
                     bool* replaced) {
  if (current_character_locale().multibyte) return hide_multibyte(text, length, out, written, replaced);
  *replaced = hide_single_byte(text, length, out);
  *written = length;
  return static_cast<int>(length);
}

// Width of text that is shown as it is.
static int measure_unhidden(const char* text, size_t length) {
  if (current_character_locale().multibyte)
    return display_width(text, static_cast<int>(length),
                         width_count_invalid | width_count_unprintable);
  return static_cast<int>(length);
}

// Hides characters in the quoted text, in place, when asked (which
// measures it on the way) and measures it otherwise when asked; -1 when
// not measured.
static int hide_and_measure(char* text, size_t* length, bool measure) {
  if (!settings.hide_control_chars) return measure ? measure_unhidden(text, *length) : -1;
  bool replaced;
  return hide_into(text, *length, text, length, &replaced);
}

// The length of name, found in the same pass that tells whether every byte
// is plain ASCII, which every locale shows as it is, one column each.
static bool is_plain_name(const char* name, size_t* length) {
  const char* p = name;
  bool plain = true;
  for (; *p != '\0'; p++) plain = plain && is_plain_ascii(static_cast<unsigned char>(*p));
  *length = static_cast<size_t>(p - name);
  return plain;
}

// A text that came out as the name itself is shown from the name, so that
// callers can tell that nothing changed and keep nothing.
static void point_at_name_if_same(shown_name* shown, const char* name, size_t name_length) {
  if (shown->length == name_length && memcmp(shown->text, name, name_length) == 0) {
    free(shown->owned);
    shown->owned = nullptr;
    shown->text = name;
  }
}

// In a single-byte locale every byte is one column; in UTF-8 the name is
// measured in the one pass that finds its length; elsewhere plain ASCII
// is one column a byte, and the rest is left to display_width.
int unchanged_name_width(const char* name, const character_locale& facts, size_t* length) {
  if (facts.utf8) return utf8_text_width(name, length, facts);
  if (!facts.multibyte || is_plain_name(name, length)) {
    if (!facts.multibyte) *length = strlen(name);
    return static_cast<int>(*length);
  }
  return display_width(name, static_cast<int>(*length),
                       width_count_invalid | width_count_unprintable);
}

bool names_shown_unchanged() {
  return quote_style_of(settings.name_quoting) == style_literal && !settings.hide_control_chars;
}

// The literal style passes every byte through unchanged, so the name is
// its own quoted text: plain ASCII is shown from the name in one pass, and
// other names are written out only when characters are to be hidden, and
// then decoded once, by the hiding, which also tells whether anything
// changed. Other styles quote into room, or into an exact buffer of their
// own when the quoted text is longer.
shown_name show_name(const char* name, const quote_options* options, bool measure, char* room) {
  shown_name shown = {name, 0, -1, nullptr};
  if (quote_style_of(options) == style_literal) {
    if (!settings.hide_control_chars) {
      if (measure)
        shown.width = unchanged_name_width(name, current_character_locale(), &shown.length);
      else
        shown.length = strlen(name);
      return shown;
    }
    if (is_plain_name(name, &shown.length)) {
      shown.width = static_cast<int>(shown.length);
      return shown;
    }
    char* out = room;
    if (shown.length >= shown_name_room)
      out = shown.owned = static_cast<char*>(alloc_or_die(shown.length + 1));
    bool replaced;
    shown.width = hide_into(name, shown.length, out, &shown.length, &replaced);
    if (replaced)
      shown.text = out;
    else
      release_shown_name(&shown);
    return shown;
  }
  shown.length = quote_buffer(room, shown_name_room, name, text_is_terminated, options);
  char* text = room;
  if (shown.length >= shown_name_room) {
    text = shown.owned = static_cast<char*>(alloc_or_die(shown.length + 1));
    quote_buffer(text, shown.length + 1, name, text_is_terminated, options);
  }
  shown.text = text;
  shown.width = hide_and_measure(text, &shown.length, measure);
  point_at_name_if_same(&shown, name, strlen(name));
  return shown;
}

void release_shown_name(shown_name* shown) {
  free(shown->owned);
  shown->owned = nullptr;
}

int quote_and_measure(bool write, const char* name, const quote_options* options) {
  char room[shown_name_room];
  shown_name shown = show_name(name, options, true, room);
  if (write) put_counted(shown.text, shown.length);
  release_shown_name(&shown);
  return shown.width;
}

// The offsets count the bytes written, not the display width: the editor
// that reads them finds each name in the bytes of the output.
void print_recorded_name(const char* name, const quote_options* options, offset_list* offsets) {
  bool record = offsets && offsets_recorded();
  if (record) append_offset(offsets, output_offset);
  char room[shown_name_room];
  shown_name shown = show_name(name, options, false, room);
  put_counted(shown.text, shown.length);
  release_shown_name(&shown);
  if (record) append_offset(offsets, output_offset);
}

void print_quoted_name(const char* name, uint32_t mode, target_state target,
                       offset_list* offsets) {
  if (settings.use_color) start_color(name, mode, target);
  print_recorded_name(name, settings.name_quoting, offsets);
  if (settings.use_color) reset_color();
}

void print_shown_name(const char* name, const char* text, size_t length, uint32_t mode,
                      target_state target) {
  if (settings.use_color) start_color(name, mode, target);
  put_counted(text, length);
  if (settings.use_color) reset_color();
}

void print_offsets_line(const char* marker, offset_list* list) {
  if (!list || list->count == 0) return;
  put_uncounted(marker);
  for (size_t i = 0; i < list->count; i++) {
    char number[24];
    snprintf(number, sizeof number, " %" PRId64, list->values[i]);
    put_uncounted(number);
  }
  put_uncounted('\n');
  list->count = 0;
}

void print_offsets_trailer() {
  print_offsets_line("//ZOTAN//", name_offsets);
  print_offsets_line("//SUBZOTAN//", header_offsets);
  int32_t style = quote_style_of(settings.name_quoting);
  put_uncounted("//ZOTAN-OPTIONS// --quoting-style=");
  put_uncounted(keyword_for_value(&style, quoting_style_words, quoting_style_values, sizeof style));
  put_uncounted('\n');
}
