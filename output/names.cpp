#include "output/names.h"

#include <cctype>
#include <cinttypes>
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

// Replaces every byte that the locale does not call printable by '?'.
static void hide_single_byte(char* text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (!isprint(static_cast<unsigned char>(text[i]))) text[i] = '?';
}

// Rewrites text in place, left to right, with every invalid byte, cut-short
// final sequence and non-printable character replaced by a single '?';
// stores the new length and returns the display width. The result is never
// longer than the input, so writing behind the read position is safe.
static int hide_multibyte(char* text, size_t* length) {
  char* out = text;
  int width = 0;
  walk_characters(text, *length,
                  [&](const char* start, size_t bytes, character_kind kind, int columns) {
                    if (kind == character_printable) {
                      memmove(out, start, bytes);
                      out += bytes;
                    } else {
                      *out++ = '?';
                    }
                    width += columns;
                    return true;
                  });
  *length = static_cast<size_t>(out - text);
  return width;
}

// Width of text that is shown as it is.
static int measure_unhidden(const char* text, size_t length) {
  if (MB_CUR_MAX > 1)
    return display_width(text, static_cast<int>(length),
                         width_count_invalid | width_count_unprintable);
  return static_cast<int>(length);
}

// Width of the quoted text, hiding characters first when asked.
static int measure_quoted(char* text, size_t* length) {
  if (!settings.hide_control_chars) return measure_unhidden(text, *length);
  if (MB_CUR_MAX > 1) return hide_multibyte(text, length);
  hide_single_byte(text, *length);
  return static_cast<int>(*length);
}

// The literal style passes every byte through unchanged, so unless
// characters are to be hidden the name itself is the quoted text: it is
// measured and written without a copy.
static int write_literal_name(bool write, const char* name) {
  size_t length = strlen(name);
  int width = measure_unhidden(name, length);
  if (write) put_counted(name, length);
  return width;
}

// Almost every name fits the fixed buffer and is quoted once; a longer one
// is quoted again into a buffer of exactly its length.
int quote_and_measure(bool write, const char* name, const quote_options* options) {
  if (quote_style_of(options) == style_literal && !settings.hide_control_chars)
    return write_literal_name(write, name);
  char fixed[8192];
  char* text = fixed;
  char* exact = nullptr;
  size_t length = quote_buffer(fixed, sizeof fixed, name, text_is_terminated, options);
  if (length >= sizeof fixed) {
    exact = static_cast<char*>(alloc_or_die(length + 1));
    quote_buffer(exact, length + 1, name, text_is_terminated, options);
    text = exact;
  }
  int width = measure_quoted(text, &length);
  if (write) put_counted(text, length);
  free(exact);
  return width;
}

// The offsets count the bytes written, not the display width: the editor
// that reads them finds each name in the bytes of the output.
void print_recorded_name(const char* name, const quote_options* options, offset_list* offsets) {
  bool record = offsets && offsets_recorded();
  if (record) append_offset(offsets, output_offset);
  quote_and_measure(true, name, options);
  if (record) append_offset(offsets, output_offset);
}

void print_quoted_name(const char* name, uint32_t mode, target_state target,
                       offset_list* offsets) {
  if (settings.use_color) start_color(name, mode, target);
  print_recorded_name(name, settings.name_quoting, offsets);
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
