#include "output/colors.h"

#include <error.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "output/stdout_writer.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/quote.h"

// The built-in sequences; TARV_COLORS repoints slots into color_text.
color_slot color_slots[color_slot_count] = {
    {2, "\033["},  // lc
    {1, "m"},      // rc
    {0, nullptr},  // ec
    {1, "0"},      // no
    {1, "0"},      // fi
    {5, "01;34"},  // di
    {5, "01;36"},  // ln
    {2, "33"},     // pi
    {5, "01;35"},  // so
    {5, "01;33"},  // bd
    {5, "01;33"},  // cd
    {0, nullptr},  // mi
    {0, nullptr},  // or
    {5, "01;32"},  // ex
    {5, "01;35"},  // do
};

color_ext* color_exts = nullptr;

// The two-letter keys of the slots, in slot order.
static const char slot_keys[color_slot_count][3] = {
    "lc", "rc", "ec", "no", "fi", "di", "ln", "pi", "so", "bd", "cd", "mi", "or", "ex", "do",
};

// Kept even when the parse fails: slots assigned before the failure still
// point into it.
char* color_text = nullptr;

static void put_byte(char** out, unsigned value) {
  *(*out)++ = static_cast<char>(value & 0xFF);
}

// The byte a backslash escape of one character stands for.
static unsigned backslash_escape_value(unsigned char c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '?': return 127;
    case '_': return ' ';
    default: return c;
  }
}

static int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte-driven state machine: each state looks at the current byte and
// either consumes it or leaves it for the next state, so a number escape
// ends on the first byte that is not a digit without swallowing it. The
// value is kept unsigned so that its low 8 bits are exact however long
// the digit run grows.
int decode_color_escape(char** out, const char** in, bool equals_ends) {
  enum { ground, backslash, octal, hex, caret, end, malformed } state = ground;
  const char* p = *in;
  char* q = *out;
  unsigned value = 0;
  while (state != end && state != malformed) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (state) {
      case ground:
        if (c == '\0' || c == ':' || (c == '=' && equals_ends)) {
          state = end;
        } else {
          if (c == '\\')
            state = backslash;
          else if (c == '^')
            state = caret;
          else
            put_byte(&q, c);
          p++;
        }
        break;
      case backslash:
        if (c == '\0') {
          state = malformed;
          break;
        }
        if (c >= '0' && c <= '7') {
          value = c - '0';
          state = octal;
        } else if (c == 'x' || c == 'X') {
          value = 0;
          state = hex;
        } else {
          put_byte(&q, backslash_escape_value(c));
          state = ground;
        }
        p++;
        break;
      case octal:
        if (c >= '0' && c <= '7') {
          value = value * 8 + (c - '0');
          p++;
        } else {
          put_byte(&q, value);
          state = ground;
        }
        break;
      case hex:
        if (int digit = hex_digit_value(c); digit >= 0) {
          value = value * 16 + static_cast<unsigned>(digit);
          p++;
        } else {
          put_byte(&q, value);
          state = ground;
        }
        break;
      case caret:
        if (c >= '@' && c <= '~') {
          put_byte(&q, c & 0x1F);
        } else if (c == '?') {
          put_byte(&q, 127);
        } else {
          state = malformed;
          break;
        }
        p++;
        state = ground;
        break;
      case end:
      case malformed:
        break;
    }
  }
  int written = static_cast<int>(q - *out);
  *in = p;
  *out = q;
  return state == malformed ? -1 : written;
}

static int find_slot_key(const char* key) {
  for (int i = 0; i < color_slot_count; i++)
    if (strcmp(slot_keys[i], key) == 0) return i;
  return -1;
}

// Decodes one value at the write position into the slot. The slot is
// assigned even when the value is malformed: it then counts as set, with a
// length of -1 that writes nothing.
static bool decode_into(color_slot* slot, char** out, const char** in, bool equals_ends) {
  char* start = *out;
  int length = decode_color_escape(out, in, equals_ends);
  *slot = {length, start};
  return length >= 0;
}

static void push_rule() {
  color_ext* rule = static_cast<color_ext*>(alloc_or_die(sizeof(color_ext)));
  *rule = {{0, nullptr}, {0, nullptr}, color_exts};
  color_exts = rule;
}

static void free_rules() {
  while (color_ext* rule = color_exts) {
    color_exts = rule->next;
    free(rule);
  }
}

// Runs the item parser over the variable's value, decoding into color_text; returns false
// when the text cannot be parsed (after any message about an unknown key).
// Each state handles the character at the read position; the states that
// end an item hand the value over to decode_color_escape.
static bool parse_color_items(const char* value) {
  enum { start, first_letter, key_read, suffix_read, done, failed } state = start;
  const char* in = value;
  char* out = color_text;
  char key[3] = {};
  while (state != done && state != failed) {
    switch (state) {
      case start:
        if (*in == '\0') {
          state = done;
        } else if (*in == ':') {
          in++;
        } else if (*in == '*') {
          in++;
          push_rule();
          state = decode_into(&color_exts->suffix, &out, &in, true) ? suffix_read : failed;
        } else {
          key[0] = *in++;
          state = first_letter;
        }
        break;
      case first_letter:
        if (*in == '\0') {
          state = failed;
        } else {
          key[1] = *in++;
          state = key_read;
        }
        break;
      case key_read:
        if (*in != '=') {
          state = failed;
        } else if (int slot = find_slot_key(key); slot < 0) {
          error(0, 0, _("unrecognized prefix: %s"), quote_default(key));
          state = failed;
        } else {
          in++;
          state = decode_into(&color_slots[slot], &out, &in, false) ? start : failed;
        }
        break;
      case suffix_read:
        if (*in != '=') {
          state = failed;
        } else {
          in++;
          state = decode_into(&color_exts->sequence, &out, &in, false) ? start : failed;
        }
        break;
      case done:
      case failed:
        break;
    }
  }
  return state == done;
}

void load_color_settings() {
  const char* value = getenv("TARV_COLORS");
  if (!value || !*value) return;
  color_text = dup_or_die(value);
  if (!parse_color_items(value)) {
    error(0, 0, "%s", _("unparsable value for TARV_COLORS environment variable"));
    free_rules();
    settings.use_color = false;
  }
  const color_slot& link = color_slots[slot_ln];
  if (link.length == 6 && memcmp(link.text, "target", 6) == 0)
    settings.color_link_as_target = true;
}

// A malformed value leaves its slot with length -1, which writes nothing.
void emit_slot(const color_slot* slot) {
  if (slot->length > 0) put_uncounted(slot->text, static_cast<size_t>(slot->length));
}

static int slot_for_file_type(uint32_t mode, target_state target) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return slot_di;
    case S_IFLNK: return target == target_lost && color_slots[slot_or].text ? slot_or : slot_ln;
    case S_IFIFO: return slot_pi;
    case S_IFSOCK: return slot_so;
    case S_IFBLK: return slot_bd;
    case S_IFCHR: return slot_cd;
    default: return slot_fi;
  }
}

// The newest rule whose suffix ends the name.
static const color_ext* matching_rule(const char* name) {
  size_t name_length = strlen(name);
  for (const color_ext* rule = color_exts; rule; rule = rule->next) {
    size_t suffix_length = static_cast<size_t>(rule->suffix.length);
    if (suffix_length <= name_length &&
        memcmp(name + name_length - suffix_length, rule->suffix.text, suffix_length) == 0)
      return rule;
  }
  return nullptr;
}

static const color_slot* chosen_sequence(const char* name, uint32_t mode, target_state target) {
  if (target == target_missing && color_slots[slot_mi].text) return &color_slots[slot_mi];
  int slot = slot_for_file_type(mode, target);
  if (slot != slot_fi) return &color_slots[slot];
  if (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return &color_slots[slot_ex];
  if (const color_ext* rule = matching_rule(name)) return &rule->sequence;
  return &color_slots[slot_fi];
}

void start_color(const char* name, uint32_t mode, target_state target) {
  emit_slot(&color_slots[slot_lc]);
  emit_slot(chosen_sequence(name, mode, target));
  emit_slot(&color_slots[slot_rc]);
}

void reset_color() {
  if (color_slots[slot_ec].text) {
    emit_slot(&color_slots[slot_ec]);
  } else {
    emit_slot(&color_slots[slot_lc]);
    emit_slot(&color_slots[slot_no]);
    emit_slot(&color_slots[slot_rc]);
  }
}

uint32_t color_mode_of(const file_entry* entry) {
  return settings.color_link_as_target && entry_target_ok(*entry) == target_found
             ? entry_target_mode(*entry)
             : entry_mode(*entry);
}

// A found target's text is colored by its own mode, which is never a link's,
// so only the missing case needs a state of its own.
target_state target_text_state(const file_entry* entry) {
  return entry_target_ok(*entry) == target_found ? target_found : target_missing;
}
