// A memo of formatted time stamps by date. A format made only of date
// conversions and the fields %H, %M and %S gives the same date text all
// day long: the memo has strftime format those pieces once per date and
// fills in the time of day by hand, so a listing whose times spread over
// years formats each day once instead of each time.
#pragma once
#include <cstddef>
#include <ctime>

// Writes calendar formatted with format, as strftime formats it, into out,
// which has room bytes; returns its length. SIZE_MAX when the memo cannot
// give it, for the caller to format it in full: the format has other
// conversions (or modifiers, or flags on a time field), or its text is too
// long for the memo or for out.
size_t recall_stamp(const tm& calendar, const char* format, char* out, size_t room);

// strftime of calendar with format into out, which has room bytes (the
// terminator included); its length, or SIZE_MAX when it does not fit,
// which strftime's 0 does not tell from an empty text.
size_t format_calendar(char* out, size_t room, const char* format, const tm& calendar);
