#include "output/names.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "driver/settings.h"
#include "output/colors.h"
#include "support/alloc.h"
#include "support/display_width.h"
#include "support/keywords.h"
#include "support/quoting_style_words.h"

int64_t output_offset = 0;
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
  const char* in = text;
  const char* end = text + *length;
  char* out = text;
  int width = 0;
  while (in < end) {
    if (is_plain_ascii(static_cast<unsigned char>(*in))) {
      *out++ = *in++;
      width++;
      continue;
    }
    mbstate_t state = {};
    do {
      wchar_t wide;
      size_t n = mbrtowc(&wide, in, static_cast<size_t>(end - in), &state);
      if (n == static_cast<size_t>(-1)) {
        *out++ = '?';
        width++;
        in++;
        break;
      }
      if (n == static_cast<size_t>(-2)) {
        *out++ = '?';
        width++;
        in = end;
        break;
      }
      if (n == 0) n = 1;
      int columns = wcwidth(wide);
      if (columns < 0) {
        *out++ = '?';
        width++;
      } else {
        memmove(out, in, n);
        out += n;
        width += columns;
      }
      in += n;
    } while (in < end && !mbsinit(&state));
  }
  *length = static_cast<size_t>(out - text);
  return width;
}

// Width of the quoted text, hiding characters first when asked.
static int measure_quoted(char* text, size_t* length) {
  bool multibyte = MB_CUR_MAX > 1;
  if (settings.hide_control_chars) {
    if (multibyte) return hide_multibyte(text, length);
    hide_single_byte(text, *length);
    return static_cast<int>(*length);
  }
  if (multibyte)
    return display_width(text, static_cast<int>(*length),
                         width_count_invalid | width_count_unprintable);
  return static_cast<int>(*length);
}

// Almost every name fits the fixed buffer and is quoted once; a longer one
// is quoted again into a buffer of exactly its length.
int quote_and_measure(FILE* stream, const char* name, const quote_options* options) {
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
  if (stream) fwrite_unlocked(text, 1, length, stream);
  free(exact);
  return width;
}

void print_quoted_name(const char* name, uint32_t mode, int target_ok, offset_list* offsets) {
  if (settings.use_color) start_color(name, mode, target_ok);
  bool record = offsets && offsets_recorded();
  if (record) append_offset(offsets, output_offset);
  output_offset += quote_and_measure(stdout, name, settings.name_quoting);
  if (record) append_offset(offsets, output_offset);
  if (settings.use_color) reset_color();
}

static void put_text(const char* text) { fputs_unlocked(text, stdout); }

void print_offsets_line(const char* marker, offset_list* list) {
  if (!list || list->count == 0) return;
  put_text(marker);
  for (size_t i = 0; i < list->count; i++) {
    char number[24];
    snprintf(number, sizeof number, " %" PRId64, list->values[i]);
    put_text(number);
  }
  putchar_unlocked('\n');
  list->count = 0;
}

void print_offsets_trailer() {
  print_offsets_line("//ZOTAN//", name_offsets);
  print_offsets_line("//SUBZOTAN//", header_offsets);
  int32_t style = quote_style_of(settings.name_quoting);
  put_text("//ZOTAN-OPTIONS// --quoting-style=");
  put_text(keyword_for_value(&style, quoting_style_words, quoting_style_values, sizeof style));
  putchar_unlocked('\n');
}
