// A memo of formatted time stamps: a listing formats each distinct second
// once per format instead of once per line.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest text the memo keeps; longer ones are formatted every time.
inline constexpr size_t stamp_memo_text_room = 47;

// The text kept for seconds formatted with format (compared by content),
// or null; *length receives its length.
const char* recall_stamp(int64_t seconds, const char* format, size_t* length);

// Keeps text (length bytes) as seconds formatted with format, replacing
// what shared its place.
void keep_stamp(int64_t seconds, const char* format, const char* text, size_t length);
