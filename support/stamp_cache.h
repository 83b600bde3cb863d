// The one memo of formatted time stamps, by date. A format made only of
// date conversions and the fields %H, %M and %S gives the same date text
// all day long: the memo converts a time to its local date, has strftime
// format the segments of the format that depend on the date alone, and
// fills in the time of day by hand. A date met once costs one conversion,
// what formatting it in full would; met again, its day is checked for a
// change of offset (two conversions) and, without one, covered whole, so a
// listing converts each day at most three times and formats it once for
// each format, instead of each time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// Writes the local time of when (seconds since the epoch) formatted with
// format, as strftime formats it, into out, which has room bytes; returns
// its length. SIZE_MAX when the memo cannot give it, for the caller to
// format it in full: the format has other conversions (or modifiers, or
// flags on a time field), its text is too long for the memo or for out,
// or the time has no calendar form.
size_t recall_stamp(int64_t when, const char* format, char* out, size_t room);

// The local calendar form of when into calendar; false when it has none
// that prints as it is: beyond the calendar's range, or in a year that
// overflows an int once 1900 is added (strftime's year would wrap). The
// zone is read at the first call of the run.
bool local_calendar(int64_t when, tm* calendar);

// Forgets the dates remembered, for a caller that changed the zone.
void forget_stamps();

// strftime of calendar with format into out, which has room bytes (the
// terminator included); its length, or SIZE_MAX when it does not fit,
// which strftime's 0 does not tell from an empty text.
size_t format_calendar(char* out, size_t room, const char* format, const tm& calendar);
