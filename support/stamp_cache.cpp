#include "support/stamp_cache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/alloc.h"

namespace {

// The pieces of a format: runs of text and date conversions, which strftime
// formats once per day, and the fields of the time of day.
enum piece_kind : uint8_t {
  piece_day_text = 0,
  piece_hour = 1,
  piece_minute = 2,
  piece_second = 3,
};

constexpr int piece_capacity = 8;
constexpr int day_text_capacity = 4;  // day-text pieces of one format
constexpr size_t day_text_room = 46;  // their texts together, for one day

struct compiled_format {
  char* text;         // the format as given, compared by content; null: unused place
  char* day_formats;  // the day-text pieces' own formats, one after another, terminated
  uint32_t key;       // which compilation this is: the days filled for it carry it
  bool usable;        // false: the memo cannot give this format
  int piece_count;
  piece_kind kinds[piece_capacity];
};

// A listing uses two formats (recent and old times); a third one, or one
// whose text changed, replaces the older of them. Its days are not
// forgotten one by one: they carry the key of the compilation that filled
// them, which no later compilation has, so the slots cost nothing until a
// date uses them.
constexpr int format_capacity = 2;
compiled_format formats[format_capacity];
int next_replaced = 0;
uint32_t compilations = 0;

// One date: the texts of one format's day pieces.
struct day_slot {
  int year;  // tm_year and tm_yday of the date
  int day_of_year;
  uint32_t format_key;                  // the compilation whose texts these are; 0: empty
  uint8_t text_end[day_text_capacity];  // where each day piece's text ends in text
  char text[day_text_room + 1];         // and strftime's terminator
};

// Direct-mapped by date: consecutive days take consecutive places, so the
// days of 22 years share none.
constexpr size_t slot_count = 8192;
day_slot slots[slot_count];

day_slot& slot_of_date(const tm& calendar) {
  int64_t day = static_cast<int64_t>(calendar.tm_year) * 366 + calendar.tm_yday;
  return slots[static_cast<uint64_t>(day) & (slot_count - 1)];
}

// The conversions whose text depends on the date alone.
bool is_date_conversion(char c) { return c != '\0' && strchr("aAbBhCdDeFgGjmuUVwWxyYnt%", c); }

piece_kind time_field_of(char c) {
  switch (c) {
    case 'H': return piece_hour;
    case 'M': return piece_minute;
    case 'S': return piece_second;
    default: return piece_day_text;
  }
}

// The conversion that starts at p (a '%'): its kind, and its end; null
// when the memo cannot give it. After the '%' come flags and a width
// (taken for date conversions; a time field counts only bare, %H but not
// %-H) and the letter; the E and O modifiers are not taken.
const char* read_conversion(const char* p, piece_kind* kind) {
  const char* letter = p + 1 + strspn(p + 1, "_-0^#123456789");
  *kind = time_field_of(*letter);
  if (*kind != piece_day_text) return letter == p + 1 ? letter + 1 : nullptr;
  return is_date_conversion(*letter) ? letter + 1 : nullptr;
}

// Splits format into pieces; a conversion the memo cannot give makes the
// format unusable.
void compile(compiled_format* compiled, const char* format) {
  size_t length = strlen(format);
  compiled->text = dup_or_die(format);
  compiled->key = ++compilations;
  compiled->day_formats = static_cast<char*>(alloc_or_die(length + piece_capacity));
  compiled->piece_count = 0;
  compiled->usable = false;
  char* day_format = compiled->day_formats;
  bool in_day_text = false;
  int day_texts = 0;
  for (const char* p = format; *p != '\0';) {
    piece_kind kind = piece_day_text;
    const char* end = *p == '%' ? read_conversion(p, &kind) : p + 1;
    if (!end) return;
    if (kind == piece_day_text && in_day_text) {
      day_format--;  // extends the open piece over its terminator
    } else {
      if (compiled->piece_count == piece_capacity) return;
      if (kind == piece_day_text && ++day_texts > day_text_capacity) return;
      compiled->kinds[compiled->piece_count++] = kind;
    }
    in_day_text = kind == piece_day_text;
    if (in_day_text) {
      memcpy(day_format, p, static_cast<size_t>(end - p));
      day_format += end - p;
      *day_format++ = '\0';
    }
    p = end;
  }
  compiled->usable = true;
}

// The number (1 + index) of format, compiled the first time it is seen.
int format_number_of(const char* format) {
  for (int i = 0; i < format_capacity; i++)
    if (formats[i].text && strcmp(formats[i].text, format) == 0) return i + 1;
  int index = next_replaced;
  next_replaced = (next_replaced + 1) % format_capacity;
  compiled_format& compiled = formats[index];
  free(compiled.text);
  free(compiled.day_formats);
  compile(&compiled, format);
  return index + 1;
}

// Formats the day pieces of the format numbered number for day into slot;
// false when their texts do not fit, which makes the format unusable.
bool fill_day_texts(day_slot* slot, int number, const tm& day) {
  compiled_format& compiled = formats[number - 1];
  size_t used = 0;
  const char* day_format = compiled.day_formats;
  int texts = 0;
  for (int i = 0; i < compiled.piece_count; i++) {
    if (compiled.kinds[i] != piece_day_text) continue;
    size_t length = format_calendar(slot->text + used, day_text_room + 1 - used, day_format, day);
    if (length == SIZE_MAX) {
      compiled.usable = false;
      slot->format_key = 0;
      return false;
    }
    used += length;
    slot->text_end[texts++] = static_cast<uint8_t>(used);
    day_format += strlen(day_format) + 1;
  }
  slot->format_key = compiled.key;
  return true;
}

char* two_digits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Writes the pieces of the format numbered number for calendar, whose
// date's texts slot holds; SIZE_MAX when they do not fit in room.
size_t write_pieces(const day_slot& slot, int number, const tm& calendar, char* out,
                    size_t room) {
  const compiled_format& compiled = formats[number - 1];
  char* next = out;
  size_t text_start = 0;
  int texts = 0;
  for (int i = 0; i < compiled.piece_count; i++) {
    size_t left = room - static_cast<size_t>(next - out);
    if (compiled.kinds[i] == piece_day_text) {
      size_t end = slot.text_end[texts++];
      if (end - text_start > left) return SIZE_MAX;
      memcpy(next, slot.text + text_start, end - text_start);
      next += end - text_start;
      text_start = end;
      continue;
    }
    if (left < 2) return SIZE_MAX;
    switch (compiled.kinds[i]) {
      case piece_hour: next = two_digits(next, calendar.tm_hour); break;
      case piece_minute: next = two_digits(next, calendar.tm_min); break;
      default: next = two_digits(next, calendar.tm_sec); break;
    }
  }
  return static_cast<size_t>(next - out);
}

}  // namespace

// strftime gives 0 both for an empty text and for one that did not fit; a
// marker byte, which strftime overwrites with the terminator, tells them
// apart. The formats come from the message catalogue, so they cannot be
// checked at compile time.
size_t format_calendar(char* out, size_t room, const char* format, const tm& calendar) {
  if (room == 0) return SIZE_MAX;
  out[0] = 1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  size_t length = strftime(out, room, format, &calendar);
#pragma GCC diagnostic pop
  return length == 0 && out[0] != '\0' ? SIZE_MAX : length;
}

size_t recall_stamp(const tm& calendar, const char* format, char* out, size_t room) {
  int number = format_number_of(format);
  if (!formats[number - 1].usable) return SIZE_MAX;
  day_slot& slot = slot_of_date(calendar);
  if (slot.format_key != formats[number - 1].key || slot.year != calendar.tm_year ||
      slot.day_of_year != calendar.tm_yday) {
    slot.year = calendar.tm_year;
    slot.day_of_year = calendar.tm_yday;
    if (!fill_day_texts(&slot, number, calendar)) return SIZE_MAX;
  }
  return write_pieces(slot, number, calendar, out, room);
}
