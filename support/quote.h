// The quoting engine: rewrites a byte string in one of seven styles into a
// caller's buffer, plus a layer of reusable result slots for diagnostics.
#pragma once
#include <cstddef>
#include <cstdint>

enum quoting_style : int {
  style_literal = 0,
  style_shell = 1,
  style_shell_always = 2,
  style_c = 3,
  style_escape = 4,
  style_locale = 5,
  style_clocale = 6,
};

struct quote_options {
  quoting_style style;
  // Bit c mod 32 of word c / 32 set: character c gets a backslash in front
  // of it in the styles that use backslash escapes.
  uint32_t extra_chars[8];
};

// The length value that marks a NUL-terminated text.
inline constexpr size_t text_is_terminated = SIZE_MAX;

// Process-wide options; a null options pointer anywhere below means these.
extern quote_options global_quote_options;

// A heap copy of the options, owned by the caller.
quote_options* copy_quote_options(const quote_options* options);
quoting_style quote_style_of(const quote_options* options);
void change_quote_style(quote_options* options, quoting_style style);
// Sets the bit of c to the lowest bit of on; returns the previous bit.
int mark_quoted_char(quote_options* options, char c, int on);

// Quotes text (length bytes, or up to its NUL when length is
// text_is_terminated) into buffer. Stores at most size bytes, the terminator
// only when the result is shorter than size, and returns the full length of
// the result without terminator whatever size is; with size 0 the buffer is
// not touched (it may be null). A count >= size means: retry with count + 1.
size_t quote_buffer(char* buffer, size_t size, const char* text, size_t length,
                    const quote_options* options);
// The same with an explicit style; options supply only extra_chars.
size_t quote_buffer_in_style(char* buffer, size_t size, const char* text, size_t length,
                             quoting_style style, const quote_options* options);

// The catalogue's translation of a quotation mark key ("`" or "'"); for the
// clocale style a double quote where the catalogue has no translation.
const char* translated_quote(const char* key, quoting_style style);

// Slot quoting: the NUL-terminated result lives in slot's buffer until the
// same slot is used again.
char* quote_into_slot(int slot, const char* text, const quote_options* options);
char* quote_default_n(int slot, const char* text);
// Slot 0, global options: option and environment values in diagnostics.
char* quote_default(const char* text);
char* quote_in_style_n(int slot, quoting_style style, const char* text);
// Slot 0, the given style with no extra characters: rejected keywords.
char* quote_keyword_arg(quoting_style style, const char* text);
// Slot 0, global options with c also escaped.
char* quote_with_char(const char* text, char c);
// Slot 0, global options with ':' also escaped: file names in diagnostics.
char* quote_for_message(const char* text);
