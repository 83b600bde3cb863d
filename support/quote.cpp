// The quoting engine. Every quoted byte goes through one counter that stores
// only what fits, so a buffer of any size (even none) yields the full length
// and callers can retry with exactly the room they need. The shell style is
// tried unquoted first and starts over single-quoted at the first byte that a
// shell would take specially, which keeps ordinary names free of quotes.
#include "support/quote.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "support/alloc.h"
#include "support/messages.h"
#include "support/utf8.h"

quote_options global_quote_options = {style_literal, {}};

namespace {

// Where quoted bytes go: stored while they fit, always counted.
struct quote_output {
  char* buffer;
  size_t size;
  size_t count;
};

void emit(quote_output* out, char byte) {
  if (out->count < out->size) out->buffer[out->count] = byte;
  out->count++;
}

void emit_text(quote_output* out, const char* text) {
  for (; *text != '\0'; text++) emit(out, *text);
}

// What the chosen style adds around and inside the text.
struct style_rules {
  quoting_style style;
  const char* closing;
  size_t closing_length;
  bool escapes;
  const uint32_t* extra_chars;
  // The locale's encoding, asked once a text rather than once a character.
  bool multibyte;
  bool utf8;
};

bool is_extra_char(const uint32_t* extra_chars, unsigned char c) {
  return ((extra_chars[c / 32] >> (c % 32)) & 1) != 0;
}

// A byte that needs nothing but, with escapes on, an optional backslash.
void emit_plain(quote_output* out, const style_rules& rules, unsigned char c) {
  if (rules.escapes && is_extra_char(rules.extra_chars, c)) emit(out, '\\');
  emit(out, static_cast<char>(c));
}

void emit_octal(quote_output* out, unsigned char b) {
  emit(out, '\\');
  emit(out, static_cast<char>('0' + b / 64));
  emit(out, static_cast<char>('0' + b / 8 % 8));
  emit(out, static_cast<char>('0' + b % 8));
}

// The control bytes from 7 to 13, which have one-letter escapes.
void emit_control(quote_output* out, const style_rules& rules, unsigned char c) {
  if (!rules.escapes) {
    emit(out, static_cast<char>(c));
    return;
  }
  emit(out, '\\');
  emit(out, "abtnvfr"[c - '\a']);
}

// A 256-entry membership table of the bytes in members, built at compile
// time, so that the per-byte tests below are a single load.
struct byte_set {
  bool member[256] = {};
  constexpr explicit byte_set(const char* members) {
    for (; *members != '\0'; members++) member[static_cast<unsigned char>(*members)] = true;
  }
  constexpr bool contains(unsigned char c) const { return member[c]; }
};

constexpr byte_set plain_bytes(
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz%+,-./:=]_{}");
constexpr byte_set shell_special_bytes(" !\"$&()*;<>[^`|'");

// Bytes that are never special in any style.
bool is_plain_byte(unsigned char c) { return plain_bytes.contains(c); }

// Bytes on which the shell style gives up and single-quotes the whole text.
bool is_shell_special(unsigned char c) { return shell_special_bytes.contains(c); }

// A '?' in the c style that, with the two bytes after it, would form a trigraph.
bool starts_trigraph(const char* text, size_t available) {
  return available >= 3 && text[1] == '?' && text[2] != '\0' &&
         strchr("!'()-/<=>", text[2]) != nullptr;
}

struct character_info {
  size_t length;
  bool printable;
};

// Length and printability of the character at text in a multibyte locale,
// decoding until the shift state is initial again; broken sequences count
// as unprintable so that their bytes come out escaped.
character_info decode_character(const char* text, size_t available, bool utf8) {
  wchar_t wide = 0;
  if (utf8) {
    size_t plain = decode_plain_utf8(text, available, &wide);
    if (plain > 0) return {plain, iswprint(static_cast<wint_t>(wide)) != 0};
  }
  character_info info = {0, true};
  mbstate_t state = {};
  do {
    size_t used = mbrtowc(&wide, text + info.length, available - info.length, &state);
    if (used == 0) break;
    if (used == static_cast<size_t>(-1)) {
      info.printable = false;
      break;
    }
    if (used == static_cast<size_t>(-2)) {
      info.printable = false;
      while (info.length < available && text[info.length] != '\0') info.length++;
      break;
    }
    if (!iswprint(static_cast<wint_t>(wide))) info.printable = false;
    if (used != static_cast<size_t>(-3)) info.length += used;
  } while (mbsinit(&state) == 0);
  return info;
}

// Emits the character at text that no fixed rule covers; returns the number
// of input bytes it took.
size_t emit_character(quote_output* out, const style_rules& rules, const char* text,
                      size_t available) {
  const unsigned char c = static_cast<unsigned char>(*text);
  const character_info info = rules.multibyte ? decode_character(text, available, rules.utf8)
                                               : character_info{1, isprint(c) != 0};
  if (info.length <= 1) {
    if (!rules.escapes)
      emit(out, static_cast<char>(c));
    else if (info.printable)
      emit_plain(out, rules, c);
    else
      emit_octal(out, c);
    return 1;
  }
  for (size_t k = 0; k < info.length; k++) {
    if (rules.escapes && !info.printable)
      emit_octal(out, static_cast<unsigned char>(text[k]));
    else
      emit(out, text[k]);
  }
  return info.length;
}

// Emits the opening text of style and returns the rules for the rest.
style_rules open_style(quote_output* out, quoting_style style, const uint32_t* extra_chars) {
  style_rules rules = {style, "", 0, false, extra_chars, MB_CUR_MAX > 1, locale_is_utf8()};
  const char* opening = "";
  switch (style) {
    case style_shell_always:
      opening = rules.closing = "'";
      break;
    case style_c:
      opening = rules.closing = "\"";
      rules.escapes = true;
      break;
    case style_escape:
      rules.escapes = true;
      break;
    case style_locale:
    case style_clocale:
      opening = translated_quote("`", style);
      rules.closing = translated_quote("'", style);
      rules.escapes = true;
      break;
    case style_literal:
    case style_shell:
      break;
  }
  emit_text(out, opening);
  rules.closing_length = strlen(rules.closing);
  return rules;
}

// Quotes length bytes of text in style, closing text included; false when
// the shell style has to start over in the shell-always style.
bool quote_in_style(quote_output* out, const char* text, size_t length, quoting_style style,
                    const uint32_t* extra_chars) {
  const style_rules rules = open_style(out, style, extra_chars);
  const bool shell = style == style_shell;
  size_t i = 0;
  while (i < length) {
    if (rules.escapes && rules.closing_length > 0 && rules.closing_length <= length - i &&
        memcmp(text + i, rules.closing, rules.closing_length) == 0)
      emit(out, '\\');
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\a' || c == '\b' || c == '\f' || c == '\v') {
      emit_control(out, rules, c);
    } else if (c == '\t' || c == '\n' || c == '\r') {
      if (shell) return false;
      emit_control(out, rules, c);
    } else if (c == '\\') {
      if (shell) return false;
      if (rules.escapes) emit(out, '\\');
      emit(out, '\\');
    } else if (c == '?') {
      if (shell) return false;
      if (style == style_c && starts_trigraph(text + i, length - i)) {
        emit_text(out, "?\\?");
        emit_plain(out, rules, static_cast<unsigned char>(text[i + 2]));
        i += 3;
        continue;
      }
      emit_plain(out, rules, c);
    } else if (c == '#' || c == '~') {
      if (shell && i == 0) return false;
      emit_plain(out, rules, c);
    } else if (is_shell_special(c)) {
      if (shell) return false;
      if (c == '\'' && style == style_shell_always) emit_text(out, "'\\'");
      emit_plain(out, rules, c);
    } else if (is_plain_byte(c)) {
      emit_plain(out, rules, c);
    } else {
      i += emit_character(out, rules, text + i, length - i);
      continue;
    }
    i++;
  }
  emit_text(out, rules.closing);
  return true;
}

}  // namespace

quote_options* copy_quote_options(const quote_options* options) {
  auto* copy = static_cast<quote_options*>(alloc_or_die(sizeof(quote_options)));
  *copy = options != nullptr ? *options : global_quote_options;
  return copy;
}

quoting_style quote_style_of(const quote_options* options) {
  return (options != nullptr ? options : &global_quote_options)->style;
}

void change_quote_style(quote_options* options, quoting_style style) {
  (options != nullptr ? options : &global_quote_options)->style = style;
}

int mark_quoted_char(quote_options* options, char c, int on) {
  const unsigned char byte = static_cast<unsigned char>(c);
  uint32_t* word = &(options != nullptr ? options : &global_quote_options)->extra_chars[byte / 32];
  const unsigned shift = byte % 32;
  const uint32_t previous = (*word >> shift) & 1;
  *word ^= (previous ^ (static_cast<uint32_t>(on) & 1)) << shift;
  return static_cast<int>(previous);
}

size_t quote_buffer_in_style(char* buffer, size_t size, const char* text, size_t length,
                             quoting_style style, const quote_options* options) {
  const uint32_t* extra_chars = (options != nullptr ? options : &global_quote_options)->extra_chars;
  if (length == text_is_terminated) length = strlen(text);
  quote_output out = {buffer, size, 0};
  if (!quote_in_style(&out, text, length, style, extra_chars)) {
    out.count = 0;
    quote_in_style(&out, text, length, style_shell_always, extra_chars);
  }
  if (out.count < size) buffer[out.count] = '\0';
  return out.count;
}

size_t quote_buffer(char* buffer, size_t size, const char* text, size_t length,
                    const quote_options* options) {
  return quote_buffer_in_style(buffer, size, text, length, quote_style_of(options), options);
}

const char* translated_quote(const char* key, quoting_style style) {
  const char* translation = translated(key, LC_MESSAGES);
  if (translation == key && style == style_clocale) return "\"";
  return translation;
}

namespace {

struct quote_slot {
  size_t size;
  char* bytes;
};

// Slot 0 starts in static storage so that diagnostics work before (and
// without) any allocation.
char first_slot_bytes[256];
quote_slot first_slot[1] = {{sizeof first_slot_bytes, first_slot_bytes}};
quote_slot* quote_slots = first_slot;
int quote_slot_count = 1;

// Extends the slot vector to hold slot; the new slots start empty.
void make_room_for_slot(int slot) {
  if (slot < 0 || slot == INT_MAX) abort();
  const size_t records = static_cast<size_t>(slot) + 1;
  size_t bytes = 0;
  if (__builtin_mul_overflow(records, sizeof(quote_slot), &bytes)) abort();
  if (quote_slots == first_slot) {
    quote_slots = static_cast<quote_slot*>(alloc_or_die(sizeof(quote_slot)));
    quote_slots[0] = first_slot[0];
  }
  quote_slots = static_cast<quote_slot*>(realloc_or_die(quote_slots, bytes));
  for (int k = quote_slot_count; k <= slot; k++) quote_slots[k] = {0, nullptr};
  quote_slot_count = slot + 1;
}

}  // namespace

// Quotes once into the slot's current buffer; when that is too small the
// count gives the exact size, so a second pass always fits.
char* quote_into_slot(int slot, const char* text, const quote_options* options) {
  if (slot < 0 || slot >= quote_slot_count) make_room_for_slot(slot);
  quote_slot* target = &quote_slots[slot];
  const size_t count = quote_buffer(target->bytes, target->size, text, text_is_terminated, options);
  if (count >= target->size) {
    target->size = count + 1;
    void* grown = target->bytes == first_slot_bytes ? alloc_or_die(target->size)
                                                    : realloc_or_die(target->bytes, target->size);
    target->bytes = static_cast<char*>(grown);
    quote_buffer(target->bytes, target->size, text, text_is_terminated, options);
  }
  return target->bytes;
}

char* quote_default_n(int slot, const char* text) { return quote_into_slot(slot, text, nullptr); }

char* quote_default(const char* text) { return quote_default_n(0, text); }

char* quote_in_style_n(int slot, quoting_style style, const char* text) {
  const quote_options options = {style, {}};
  return quote_into_slot(slot, text, &options);
}

char* quote_keyword_arg(quoting_style style, const char* text) {
  return quote_in_style_n(0, style, text);
}

char* quote_with_char(const char* text, char c) {
  quote_options options = global_quote_options;
  mark_quoted_char(&options, c, 1);
  return quote_into_slot(0, text, &options);
}

char* quote_for_message(const char* text) { return quote_with_char(text, ':'); }
