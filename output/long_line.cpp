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

// Decimal digits of value, written backwards from the end of a buffer of
// at least 10 bytes; returns where they start.
char* decimal_digits(uint32_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// text in a column of width: right-aligned, or left-aligned; a longer text
// whole. Then the separating space.
void append_aligned(line_text* line, const char* text, size_t length, int width, bool left) {
  size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  if (!left) line->append_spaces(padding);
  line->append(text, length);
  if (left) line->append_spaces(padding);
  line->append(" ", 1);
}

void append_number(line_text* line, uint32_t value, int width, bool left) {
  char digits[10];
  char* start = decimal_digits(value, digits + sizeof digits);
  append_aligned(line, start, static_cast<size_t>(digits + sizeof digits - start), width, left);
}

// strftime gives 0 both for an empty result and for a result that did not
// fit; a marker byte that strftime overwrites with the terminator tells
// the two apart. The formats come from the message catalogue, so they
// cannot be checked at compile time.
size_t format_time_into(char* buffer, size_t size, const char* format, const tm* calendar) {
  buffer[0] = 1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  size_t length = strftime(buffer, size, format, calendar);
#pragma GCC diagnostic pop
  if (length == 0 && buffer[0] != '\0') return SIZE_MAX;
  return length;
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

// The clock is read only when the time lies beyond the cached now (always
// at the first line), so a listing reads it once in the common case.
void append_calendar_time(line_text* line, int64_t when, const tm* calendar) {
  if (clock_behind(when)) refresh_now();
  const char* format = settings.stamp_formats[is_recent(when) ? 1 : 0];
  for (;;) {
    size_t length = format_time_into(line->free_space(), line->free_size() - 1, format, calendar);
    if (length != SIZE_MAX) {
      keep_stamp(when, format, line->free_space(), length);
      line->length += length;
      break;
    }
    line->double_capacity();
  }
  line->append(" ", 1);
}

// A time shown before, in the format it would get now, is taken from the
// stamp memo: same second and format, same text. A time that would make
// the clock be read again is left to the full path, so the clock is read
// exactly when it would be without the memo.
bool append_remembered_time(line_text* line, int64_t when) {
  if (clock_behind(when)) return false;
  size_t length;
  const char* text = recall_stamp(when, settings.stamp_formats[is_recent(when) ? 1 : 0], &length);
  if (!text) return false;
  line->append(text, length);
  line->append(" ", 1);
  return true;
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
  append_aligned(line, text, strlen(text), fallback_time_width(), false);
}

// The local calendar form of when, or null when it has none that prints as
// it is: beyond the calendar's range, or in a year that overflows an int
// once 1900 is added (strftime's year would wrap). The zone is read once
// per run: localtime would look at the zone file again for every time.
const tm* local_calendar(int64_t when, tm* calendar) {
  static bool zone_read = false;
  if (!zone_read) {
    tzset();
    zone_read = true;
  }
  time_t seconds = static_cast<time_t>(when);
  if (!localtime_r(&seconds, calendar) || calendar->tm_year > INT_MAX - 1900) return nullptr;
  return calendar;
}

void append_time(line_text* line, const file_status& status) {
  int64_t when = status.time;
  if (append_remembered_time(line, when)) return;
  tm storage;
  const tm* calendar = local_calendar(when, &storage);
  if (calendar)
    append_calendar_time(line, when, calendar);
  else
    append_time_as_number(line, when);
}

// A name is cut to the width, a number never.
void append_id(line_text* line, const char* name, uint32_t id, int width) {
  if (!name) {
    append_number(line, id, width, true);
    return;
  }
  size_t length = strnlen(name, static_cast<size_t>(width > 0 ? width : 0));
  append_aligned(line, name, length, width, true);
}

void append_size_or_device(line_text* line, const file_status& status) {
  if (S_ISCHR(status.mode) || S_ISBLK(status.mode)) {
    char digits[10];
    char* start = decimal_digits(major(status.rdev), digits + sizeof digits);
    size_t length = static_cast<size_t>(digits + sizeof digits - start);
    line->append_spaces(length < 3 ? 3 - length : 0);
    line->append(start, length);
    line->append(", ", 2);
    append_number(line, minor(status.rdev), 3, false);
    return;
  }
  char buffer[size_text_capacity];
  int32_t to_unit = settings.listing_block_size < 0 ? settings.listing_block_size : 1;
  const char* size =
      format_size_nearest(static_cast<uint64_t>(status.size), buffer, 1, to_unit);
  append_aligned(line, size, strlen(size), 8, false);
}

void append_columns_before_name(line_text* line, const file_status& status) {
  char buffer[size_text_capacity];
  if (offsets_recorded()) line->append("  ", 2);
  if (settings.show_inode) {
    const char* inode = format_size_nearest(status.ino, buffer, 1, 1);
    append_aligned(line, inode, strlen(inode), 7, false);
  }
  if (settings.show_blocks) {
    const char* blocks = format_size(shown_blocks(status), buffer, 512,
                                     settings.listing_block_size, rounding_ceiling);
    append_aligned(line, blocks, strlen(blocks), table.block_width, false);
  }
  char mode_text[12];
  format_mode_bits(status.mode, mode_text);
  mode_text[10] = ' ';
  line->append(mode_text, 11);
  line->append(" ", 1);
  append_number(line, status.nlink, 3, false);
  append_id(line, settings.ids_as_numbers ? nullptr : user_name_of(status.uid), status.uid,
            settings.owner_width);
  if (!settings.omit_group)
    append_id(line, settings.ids_as_numbers ? nullptr : group_name_of(status.gid), status.gid,
              settings.group_width);
  append_size_or_device(line, status);
  append_time(line, status);
}

char type_letter(uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFBLK:
      return 'b';
    case S_IFCHR:
      return 'c';
    case S_IFDIR:
      return 'd';
    case S_IFREG:
      return '-';
    case S_IFIFO:
      return 'p';
    case S_IFLNK:
      return 'l';
    case S_IFSOCK:
      return 's';
    default:
      return '?';
  }
}

// A special bit shows in the execute place: lower case over a set execute
// bit, upper case over a clear one.
void mark_special_bit(uint32_t mode, uint32_t bit, char over_set, char over_clear, char* place) {
  if (mode & bit) *place = *place == 'x' ? over_set : over_clear;
}

}  // namespace

void format_mode_bits(uint32_t mode, char* out) {
  static const char letters[] = "rwxrwxrwx";
  out[0] = type_letter(mode);
  for (int i = 0; i < 9; i++) out[1 + i] = mode & (0400u >> i) ? letters[i] : '-';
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
  tm storage;
  const tm* calendar = local_calendar(0, &storage);
  if (!calendar) return cached_time_width;
  size_t size = 100;
  char* text = static_cast<char*>(alloc_or_die(size));
  size_t length;
  while ((length = format_time_into(text, size, settings.stamp_formats[0], calendar)) == SIZE_MAX) {
    size *= 2;
    text = static_cast<char*>(realloc_or_die(text, size));
  }
  int width = display_width(text, static_cast<int>(length), 0);
  free(text);
  if (width > 0) cached_time_width = width;
  return cached_time_width;
}

// The columns before the name are assembled in one buffer and written at
// once; name, link target and mark follow through their own writers.
void print_long_line(const file_entry* entry) {
  file_status status = entry_status(*entry);
  {
    line_text line;
    append_columns_before_name(&line, status);
    put_counted(line.text, line.length);
  }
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
