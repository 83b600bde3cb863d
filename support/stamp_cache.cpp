#include "support/stamp_cache.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/alloc.h"

namespace {

// The segments a format is split into: runs of text and date conversions,
// which strftime formats once per day, and the fields of the time of day.
enum segment_kind : uint8_t {
  segment_day_text = 0,
  segment_hour = 1,
  segment_minute = 2,
  segment_second = 3,
};

constexpr int segment_capacity = 8;
constexpr int day_text_capacity = 4;  // day-text segments of one format
constexpr size_t day_text_room = 46;  // their texts together, for one day

struct compiled_format {
  char* text;         // the format as given, compared by content; null: unused place
  char* day_formats;  // the day-text segments' own formats, one after another, terminated
  uint32_t key;       // which compilation this is: the days filled for it carry it
  bool usable;        // false: the memo cannot give this format
  int segment_count;
  segment_kind kinds[segment_capacity];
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

// One date, as far as its seconds share one offset from UTC: the seconds
// it covers, the time of day of the first, and the texts of one format's
// day segments. A whole day (the usual case) starts at midnight and gives
// the time of day of any of its seconds by subtraction; a day with a
// change of offset or a leap second is remembered one second at a time.
struct day_slot {
  int64_t start;  // the seconds covered: start to end, end excluded
  int64_t end;
  int64_t date;   // the local day of start, counted from the epoch's
  int32_t offset;     // from UTC, at start
  bool day_checked;   // the whole date was checked and has to be covered second by second
  uint32_t format_key;  // the compilation whose texts these are; 0: none
  uint8_t hour, minute, second;  // the time of day at start
  uint8_t text_end[day_text_capacity];  // where each day segment's text ends in text
  char text[day_text_room + 1];         // and strftime's terminator
};

// Direct-mapped by the local day: consecutive days take consecutive places.
// The places are made on the first date and doubled as dates come (up to
// the days of 22 years), so that a small listing touches a few pages only.
constexpr size_t first_slot_count = 64;
constexpr size_t most_slots = 8192;
day_slot* slots = nullptr;
size_t slot_count = 0;
size_t dates_covered = 0;  // since the places were last made
int64_t last_offset = 0;   // from UTC, of the date covered last: the guess for the next

constexpr int64_t seconds_a_day = 86400;

int64_t floor_divide(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

day_slot& slot_of(int64_t when, int64_t offset) {
  uint64_t day = static_cast<uint64_t>(floor_divide(when + offset, seconds_a_day));
  return slots[day & (slot_count - 1)];
}

bool covers(const day_slot& slot, int64_t when) { return slot.start <= when && when < slot.end; }

// New places, twice as many (fresh, so the dates are read again).
void make_more_slots() {
  size_t count = slot_count ? slot_count * 2 : first_slot_count;
  auto* fresh = static_cast<day_slot*>(alloc_or_die(count * sizeof(day_slot)));
  memset(fresh, 0, count * sizeof(day_slot));
  free(slots);
  slots = fresh;
  slot_count = count;
  dates_covered = 0;
}

bool same_date(const tm& a, const tm& b) { return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday; }

bool at_time(const tm& calendar, int hour, int minute, int second) {
  return calendar.tm_hour == hour && calendar.tm_min == minute && calendar.tm_sec == second;
}

bool in_use(const day_slot& slot) { return slot.end != slot.start; }

// Makes slot cover the second when (calendar) alone. A date is met first
// this way, for the one conversion already made: a small listing whose
// times spread over years meets most dates once, and checking the whole
// day at once would convert two more times each. A slot of the same date
// keeps what its check found.
void cover_second(day_slot* slot, int64_t when, const tm& calendar) {
  int64_t date = floor_divide(when + calendar.tm_gmtoff, seconds_a_day);
  bool same_date_before = in_use(*slot) && slot->date == date;
  if (!same_date_before) dates_covered++;
  *slot = day_slot{when, when + 1, date, static_cast<int32_t>(calendar.tm_gmtoff),
                   same_date_before && slot->day_checked, 0,
                   static_cast<uint8_t>(calendar.tm_hour), static_cast<uint8_t>(calendar.tm_min),
                   static_cast<uint8_t>(calendar.tm_sec), {}, {}};
}

// Makes slot, which covers one second of the local day date, cover the
// whole day when its midnight and its last second are of that date, at the
// offset of the second covered, and the day holds no leap second; the
// texts filled for the date stay. The day is checked once: met again, a
// date whose day does not qualify is converted one second at a time.
void cover_whole_day(day_slot* slot) {
  slot->day_checked = true;
  if (slot->second > 59) return;
  int64_t midnight = slot->start - (slot->hour * 3600 + slot->minute * 60 + slot->second);
  tm first, last;
  if (!local_calendar(midnight, &first) || !local_calendar(midnight + seconds_a_day - 1, &last))
    return;
  if (!same_date(first, last) || !at_time(first, 0, 0, 0) || !at_time(last, 23, 59, 59) ||
      first.tm_gmtoff != slot->offset || last.tm_gmtoff != slot->offset ||
      floor_divide(midnight + first.tm_gmtoff, seconds_a_day) != slot->date)
    return;
  slot->start = midnight;
  slot->end = midnight + seconds_a_day;
  slot->hour = slot->minute = slot->second = 0;
}

// Whether slot covers one second of the local day of when at offset, its
// whole day not checked yet: the second time a date is met.
bool meets_date_again(const day_slot& slot, int64_t when, int64_t offset) {
  return slot.end == slot.start + 1 && !slot.day_checked &&
         slot.date == floor_divide(when + offset, seconds_a_day);
}

// The conversions whose text depends on the date alone.
bool is_date_conversion(char c) { return c != '\0' && strchr("aAbBhCdDeFgGjmuUVwWxyYnt%", c); }

segment_kind time_field_of(char c) {
  switch (c) {
    case 'H': return segment_hour;
    case 'M': return segment_minute;
    case 'S': return segment_second;
    default: return segment_day_text;
  }
}

// The conversion that starts at p (a '%'): its kind, and its end; null
// when the memo cannot give it. After the '%' come flags and a width
// (taken for date conversions; a time field counts only bare, %H but not
// %-H) and the letter; the E and O modifiers are not taken.
const char* read_conversion(const char* p, segment_kind* kind) {
  const char* letter = p + 1 + strspn(p + 1, "_-0^#123456789");
  *kind = time_field_of(*letter);
  if (*kind != segment_day_text) return letter == p + 1 ? letter + 1 : nullptr;
  return is_date_conversion(*letter) ? letter + 1 : nullptr;
}

// Splits format into segments; a conversion the memo cannot give makes the
// format unusable.
void compile(compiled_format* compiled, const char* format) {
  size_t length = strlen(format);
  compiled->text = dup_or_die(format);
  compiled->key = ++compilations;
  compiled->day_formats = static_cast<char*>(alloc_or_die(length + segment_capacity));
  compiled->segment_count = 0;
  compiled->usable = false;
  char* day_format = compiled->day_formats;
  bool in_day_text = false;
  int day_texts = 0;
  for (const char* p = format; *p != '\0';) {
    segment_kind kind = segment_day_text;
    const char* end = *p == '%' ? read_conversion(p, &kind) : p + 1;
    if (!end) return;
    if (kind == segment_day_text && in_day_text) {
      day_format--;  // extends the open segment over its terminator
    } else {
      if (compiled->segment_count == segment_capacity) return;
      if (kind == segment_day_text && ++day_texts > day_text_capacity) return;
      compiled->kinds[compiled->segment_count++] = kind;
    }
    in_day_text = kind == segment_day_text;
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

// Formats the day segments of the format numbered number for day into slot;
// false when their texts do not fit, which makes the format unusable.
bool fill_day_texts(day_slot* slot, int number, const tm& day) {
  compiled_format& compiled = formats[number - 1];
  size_t used = 0;
  const char* day_format = compiled.day_formats;
  int texts = 0;
  for (int i = 0; i < compiled.segment_count; i++) {
    if (compiled.kinds[i] != segment_day_text) continue;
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

// The time of day of when, which slot covers.
void time_of_day(const day_slot& slot, int64_t when, int fields[3]) {
  int64_t later = when - slot.start;  // 0 but in a whole day
  fields[0] = slot.hour + static_cast<int>(later / 3600);
  fields[1] = slot.minute + static_cast<int>(later / 60 % 60);
  fields[2] = slot.second + static_cast<int>(later % 60);
}

// Writes the segments of the format numbered number for when, whose date's
// texts slot holds; SIZE_MAX when they do not fit in room.
size_t write_segments(const day_slot& slot, int number, int64_t when, char* out, size_t room) {
  const compiled_format& compiled = formats[number - 1];
  int fields[3];
  time_of_day(slot, when, fields);
  char* next = out;
  size_t text_start = 0;
  int texts = 0;
  for (int i = 0; i < compiled.segment_count; i++) {
    size_t left = room - static_cast<size_t>(next - out);
    if (compiled.kinds[i] == segment_day_text) {
      size_t end = slot.text_end[texts++];
      if (end - text_start > left) return SIZE_MAX;
      memcpy(next, slot.text + text_start, end - text_start);
      next += end - text_start;
      text_start = end;
      continue;
    }
    if (left < 2) return SIZE_MAX;
    next = two_digits(next, fields[compiled.kinds[i] - segment_hour]);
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

// The zone is read once per run: localtime_r would not look at it again,
// and localtime would for every time.
bool local_calendar(int64_t when, tm* calendar) {
  static bool zone_read = false;
  if (!zone_read) {
    tzset();
    zone_read = true;
  }
  time_t seconds = static_cast<time_t>(when);
  return localtime_r(&seconds, calendar) && calendar->tm_year <= INT_MAX - 1900;
}

void forget_stamps() {
  free(slots);
  slots = nullptr;
  slot_count = 0;
  dates_covered = 0;
  last_offset = 0;
}

// A time is looked for in the place of its day at the offset of the date
// covered last, which is its own offset but across a change of offset near
// midnight. The second time a date is met there, its whole day is checked;
// only a time of a date not covered, or covered for another format, is
// converted by localtime_r.
size_t recall_stamp(int64_t when, const char* format, char* out, size_t room) {
  int number = format_number_of(format);
  const compiled_format& compiled = formats[number - 1];
  // Beyond these no time has a calendar form (its year overflows an int),
  // and the sum with the offset stays in range.
  constexpr int64_t farthest = INT64_C(1) << 60;
  if (!compiled.usable || when > farthest || when < -farthest) return SIZE_MAX;
  day_slot* slot = slots ? &slot_of(when, last_offset) : nullptr;
  if (slot && !covers(*slot, when) && meets_date_again(*slot, when, last_offset))
    cover_whole_day(slot);
  if (!slot || !covers(*slot, when) || slot->format_key != compiled.key) {
    tm calendar;
    if (!local_calendar(when, &calendar)) return SIZE_MAX;
    if (dates_covered >= slot_count / 2 && slot_count < most_slots) make_more_slots();
    last_offset = calendar.tm_gmtoff;
    slot = &slot_of(when, last_offset);
    if (!covers(*slot, when)) cover_second(slot, when, calendar);
    if (slot->format_key != compiled.key && !fill_day_texts(slot, number, calendar))
      return SIZE_MAX;
  }
  return write_segments(*slot, number, when, out, room);
}
