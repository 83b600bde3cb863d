#include "output/long_line.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "driver/settings.h"
#include "entries/id_names.h"
#include "output/columns.h"
#include "output/colors.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "support/alloc.h"
#include "support/display_width.h"
#include "support/human_size.h"
#include "support/stamp_cache.h"

namespace {

// Half of a 365.2425-day year: times older than this, or in the future,
// are shown with the year instead of the time of day.
constexpr int64_t six_months = 15778476;

constexpr size_t initial_line_capacity = 276;

// Width of the time column when a time is shown as a number; -1 until
// computed.
int cached_time_width = -1;

// The text of a long line before the name. It starts in the caller's frame
// and moves to the heap only when a column does not fit, doubling so that
// an unusually long line costs few copies.
struct line_text {
  char initial[initial_line_capacity];
  char* text = initial;
  size_t length = 0;
  size_t capacity = initial_line_capacity;

  line_text() = default;
  line_text(const line_text&) = delete;
  line_text& operator=(const line_text&) = delete;
  ~line_text() {
    if (text != initial) free(text);
  }

  char* free_space() { return text + length; }
  size_t free_size() const { return capacity - length; }

  // Makes room for needed more bytes and a terminator.
  void reserve(size_t needed) {
    while (needed >= free_size()) double_capacity();
  }

  void append(const char* bytes, size_t count) {
    reserve(count);
    memcpy(text + length, bytes, count);
    length += count;
  }

  void append_spaces(size_t count) {
    reserve(count);
    memset(text + length, ' ', count);
    length += count;
  }

  // Room for needed bytes, written by the caller, who then calls advance_to.
  char* room(size_t needed) {
    reserve(needed);
    return text + length;
  }
  void advance_to(const char* end) { length = static_cast<size_t>(end - text); }

  void double_capacity() {
    size_t bigger = capacity * 2;
    if (text == initial) {
      char* moved = static_cast<char*>(alloc_or_die(bigger));
      memcpy(moved, text, length);
      text = moved;
    } else {
      text = static_cast<char*>(realloc_or_die(text, bigger));
    }
    capacity = bigger;
  }
};

// The most bytes a number takes in the columns: 20 digits.
constexpr size_t decimal_room = 20;

// The digits of value: from its bit length, the power of ten below it
// (1233 / 4096 is just above log10 of 2), corrected by one comparison
// (of value | 1, so that 0 has its digit).
int decimal_length(uint64_t value) {
  static const uint64_t powers_of_ten[] = {
      1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
      100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
      10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
      100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
  int bits = 64 - __builtin_clzll(value | 1);
  int below = bits * 1233 >> 12;
  return below + ((value | 1) >= powers_of_ten[below] ? 1 : 0);
}

// Writes the decimal digits of value right-aligned in width columns (a
// longer number whole) at out, which has room for width and
// decimal_room bytes; returns the end. Counting the digits first lets
// them be written in place, two at a time, with no copy.
char* put_decimal(char* out, uint64_t value, int width) {
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int length = decimal_length(value);
  for (int i = length; i < width; i++) *out++ = ' ';
  char* end = out + length;
  char* digit = end;
  while (value >= 100) {
    digit -= 2;
    memcpy(digit, pairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    memcpy(digit - 2, pairs + 2 * value, 2);
  } else {
    digit[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// A number right-aligned in a column of width, then the separating space.
void append_decimal(line_text* line, uint64_t value, int width) {
  char* end = put_decimal(line->room(static_cast<size_t>(width) + decimal_room + 1), value, width);
  *end++ = ' ';
  line->advance_to(end);
}

// text right-aligned in a column of width (a longer text whole), then the
// separating space.
void append_aligned(line_text* line, const char* text, size_t length, int width) {
  size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  line->append_spaces(padding);
  line->append(text, length);
  line->append(" ", 1);
}


// Recent: at most six months old and not in the future; a time in the very
// second of now counts as past only once the clock has really been read.
// Near the most negative seconds every past time is recent.
bool is_recent(int64_t when) {
  int64_t now = cached_now.seconds;
  bool in_past = when < now || (when == now && cached_now.nanoseconds >= 0);
  int64_t oldest_recent;
  if (__builtin_sub_overflow(now, six_months, &oldest_recent)) return in_past;
  return in_past && oldest_recent <= when;
}

// Whether when lies beyond the cached now (always so before the first
// read), which is when the clock must be read again.
bool clock_behind(int64_t when) {
  return cached_now.seconds < when || (cached_now.seconds == when && cached_now.nanoseconds < 0);
}

// A time too far from the epoch for the calendar: its seconds, right-aligned
// to the width a calendar time would take. The magnitude of a negative time
// is taken in unsigned arithmetic, so the most negative value works too.
void append_time_as_number(line_text* line, int64_t when) {
  char buffer[size_text_capacity];
  uint64_t magnitude = when >= 0 ? static_cast<uint64_t>(when) : 0 - static_cast<uint64_t>(when);
  // format_size builds its text at the end of the buffer, leaving room in
  // front of it for the sign.
  char* text = format_size_nearest(magnitude, buffer, 1, 1);
  if (when < 0) *--text = '-';
  append_aligned(line, text, strlen(text), fallback_time_width());
}

// The clock is read only when a time with a calendar form lies beyond the
// cached now (always at the first line), so a listing reads it once in the
// common case. The memo of dates gives most texts; the others are
// formatted in full, and a time without a calendar form is shown as its
// number.
void append_time(line_text* line, const file_status& status) {
  int64_t when = status.time;
  tm calendar;
  if (clock_behind(when)) {
    if (!local_calendar(when, &calendar)) {
      append_time_as_number(line, when);
      return;
    }
    refresh_now();
  }
  const char* format = settings.stamp_formats[is_recent(when) ? 1 : 0];
  constexpr size_t remembered_room = 64;
  char* out = line->room(remembered_room);
  size_t length = recall_stamp(when, format, out, remembered_room);
  if (length == SIZE_MAX) {
    if (!local_calendar(when, &calendar)) {
      append_time_as_number(line, when);
      return;
    }
    while ((length = format_calendar(line->free_space(), line->free_size() - 1, format,
                                     calendar)) == SIZE_MAX)
      line->double_capacity();
  }
  line->length += length;
  line->append(" ", 1);
}

// Writes the owner or group cell of id at out, which has room for width,
// decimal_room and one more bytes: name cut to the width, or the number
// whole, left-aligned, then the separating space. Returns the end.
char* put_id_cell(char* out, const char* name, uint32_t id, int width) {
  char* end;
  if (name) {
    size_t length = strnlen(name, static_cast<size_t>(width > 0 ? width : 0));
    memcpy(out, name, length);
    end = out + length;
  } else {
    end = put_decimal(out, id, 0);
  }
  while (end - out < width) *end++ = ' ';
  *end++ = ' ';
  return end;
}

// A cell of the owner or group column as a line shows it, kept by id: a
// directory has few owners, so a line copies its cells whole.
struct id_cell {
  uint32_t id;
  int width;  // of the column it was made for; 0 for an empty place
  bool numeric;
  uint8_t length;
  char text[54];
};

constexpr int id_cell_count = 16;
id_cell owner_cells[id_cell_count];
id_cell group_cells[id_cell_count];

// A cell too wide for the memo is written in place each time.
void append_id(line_text* line, id_cell* cells, uint32_t id, const char* (*name_of)(uint32_t),
               int width) {
  bool numeric = settings.ids_as_numbers;
  id_cell& cell = cells[(id * 0x9E3779B1u) >> 28];
  if (cell.width != width || cell.id != id || cell.numeric != numeric) {
    const char* name = numeric ? nullptr : name_of(id);
    size_t room = static_cast<size_t>(width) + decimal_room + 1;
    if (width <= 0 || room > sizeof cell.text) {
      line->advance_to(put_id_cell(line->room(room), name, id, width));
      return;
    }
    char* end = put_id_cell(cell.text, name, id, width);
    cell.id = id;
    cell.width = width;
    cell.numeric = numeric;
    cell.length = static_cast<uint8_t>(end - cell.text);
  }
  // The whole place is copied, a fixed size, which is cheaper than a copy
  // of the cell's own length.
  char* out = line->room(sizeof cell.text);
  memcpy(out, cell.text, sizeof cell.text);
  line->advance_to(out + cell.length);
}

void append_size_or_device(line_text* line, const file_status& status) {
  if (S_ISCHR(status.mode) || S_ISBLK(status.mode)) {
    char* out = line->room(2 * (3 + decimal_room) + 3);
    out = put_decimal(out, major(status.rdev), 3);
    *out++ = ',';
    *out++ = ' ';
    out = put_decimal(out, minor(status.rdev), 3);
    *out++ = ' ';
    line->advance_to(out);
    return;
  }
  if (settings.listing_block_size >= 0) {
    append_decimal(line, static_cast<uint64_t>(status.size), 8);
    return;
  }
  char buffer[size_text_capacity];
  const char* size = format_size_nearest(static_cast<uint64_t>(status.size), buffer, 1,
                                         settings.listing_block_size);
  append_aligned(line, size, strlen(size), 8);
}

void append_columns_before_name(line_text* line, const file_status& status) {
  if (offsets_recorded()) line->append("  ", 2);
  if (settings.show_inode) append_decimal(line, status.ino, 7);
  if (settings.show_blocks) {
    char buffer[size_text_capacity];
    const char* blocks = format_size(shown_blocks(status), buffer, 512,
                                     settings.listing_block_size, rounding_ceiling);
    append_aligned(line, blocks, strlen(blocks), table.block_width);
  }
  char* out = line->room(12 + 3 + decimal_room + 1);
  format_mode_bits(status.mode, out);
  out[10] = ' ';
  out[11] = ' ';
  out = put_decimal(out + 12, status.nlink, 3);
  *out++ = ' ';
  line->advance_to(out);
  append_id(line, owner_cells, status.uid, user_name_of, settings.owner_width);
  if (!settings.omit_group)
    append_id(line, group_cells, status.gid, group_name_of, settings.group_width);
  append_size_or_device(line, status);
  append_time(line, status);
}

// A special bit shows in the execute place: lower case over a set execute
// bit, upper case over a clear one.
void mark_special_bit(uint32_t mode, uint32_t bit, char over_set, char over_clear, char* place) {
  if (mode & bit) *place = *place == 'x' ? over_set : over_clear;
}

}  // namespace

// The type letter by the four type bits, and each group of three
// permission bits by table.
void format_mode_bits(uint32_t mode, char* out) {
  static const char type_letters[] = "?pc?d?b?-?l?s???";
  static const char permissions[8][3] = {{'-', '-', '-'}, {'-', '-', 'x'}, {'-', 'w', '-'},
                                         {'-', 'w', 'x'}, {'r', '-', '-'}, {'r', '-', 'x'},
                                         {'r', 'w', '-'}, {'r', 'w', 'x'}};
  out[0] = type_letters[(mode & S_IFMT) >> 12];
  memcpy(out + 1, permissions[(mode >> 6) & 7], 3);
  memcpy(out + 4, permissions[(mode >> 3) & 7], 3);
  memcpy(out + 7, permissions[mode & 7], 3);
  if (!(mode & (S_ISUID | S_ISGID | S_ISVTX))) return;
  mark_special_bit(mode, S_ISUID, 's', 'S', &out[3]);
  mark_special_bit(mode, S_ISGID, 's', 'S', &out[6]);
  mark_special_bit(mode, S_ISVTX, 't', 'T', &out[9]);
}

// The real-time clock first; the older calls only if it is unavailable,
// with nanoseconds at the top of their resolution so that a time within
// the same second still counts as past.
void refresh_now() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
    cached_now = {static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
    return;
  }
  timeval day;
  if (gettimeofday(&day, nullptr) == 0) {
    cached_now = {static_cast<int64_t>(day.tv_sec), static_cast<int32_t>(day.tv_usec * 1000 + 999)};
    return;
  }
  cached_now = {static_cast<int64_t>(time(nullptr)), 999999999};
}

// Measures the epoch in the old-time format. Should even the epoch have no
// calendar form, numbers are shown without padding.
int fallback_time_width() {
  if (cached_time_width >= 0) return cached_time_width;
  cached_time_width = 0;
  tm calendar;
  if (!local_calendar(0, &calendar)) return cached_time_width;
  size_t size = 100;
  char* text = static_cast<char*>(alloc_or_die(size));
  size_t length;
  while ((length = format_calendar(text, size, settings.stamp_formats[0], calendar)) == SIZE_MAX) {
    size *= 2;
    text = static_cast<char*>(realloc_or_die(text, size));
  }
  int width = display_width(text, static_cast<int>(length), 0);
  free(text);
  if (width > 0) cached_time_width = width;
  return cached_time_width;
}

// The columns before the name are assembled in one buffer and written at
// once, with the name when it is shown as it is, uncolored and without
// offsets to record; otherwise the name, and always the link target and
// mark, follow through their own writers.
void print_long_line(const file_entry* entry) {
  file_status status = entry_status(*entry);
  bool name_in_line = !settings.use_color && !offsets_recorded() && names_shown_unchanged();
  {
    line_text line;
    append_columns_before_name(&line, status);
    if (name_in_line) line.append(entry->name, strlen(entry->name));
    put_counted(line.text, line.length);
  }
  if (!name_in_line)
    print_quoted_name(entry->name, color_mode_of(entry), entry_target_ok(*entry), name_offsets);
  uint32_t mark_mode = status.mode;
  if (entry_kind(*entry) == kind_symlink) {
    const char* link_target = entry_link_target(*entry);
    if (!link_target) return;
    put_counted(" -> ", 4);
    uint32_t target_mode = entry_target_mode(*entry);
    print_quoted_name(link_target, target_mode, target_text_state(entry), nullptr);
    mark_mode = target_mode;
  }
  if (settings.marks != marks_none) put_type_mark(mark_mode);
}
