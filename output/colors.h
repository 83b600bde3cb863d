// Colors by file type and name suffix, from TARV_COLORS.
#pragma once
#include <cstdint>
#include "entries/entry_table.h"

struct color_slot {
  int length;
  const char* text;  // not NUL-terminated; null when the slot is not set
};

enum color_slot_index : int {
  slot_lc = 0,
  slot_rc = 1,
  slot_ec = 2,
  slot_no = 3,
  slot_fi = 4,
  slot_di = 5,
  slot_ln = 6,
  slot_pi = 7,
  slot_so = 8,
  slot_bd = 9,
  slot_cd = 10,
  slot_mi = 11,
  slot_or = 12,
  slot_ex = 13,
  slot_do = 14,
  color_slot_count = 15,
};

extern color_slot color_slots[color_slot_count];

struct color_ext {
  color_slot suffix;
  color_slot sequence;
  color_ext* next;
};

// Suffix rules, the one defined last first.
extern color_ext* color_exts;

// The decoded values and suffixes that TARV_COLORS set, back to back; null
// until load_color_settings reads a non-empty value, then kept until exit.
extern char* color_text;

// Reads TARV_COLORS into the slots and rules; may turn use_color off.
void load_color_settings();
// Decodes one value from *in into *out, advancing both; the value ends at ':'
// or the end of the text, and at '=' when equals_ends (that character is left
// unread). Returns the bytes written, or -1 for a malformed value.
int decode_color_escape(char** out, const char** in, bool equals_ends);
// Writes the sequence that starts a colored name: by file type, "mi" for a
// missing target (target_missing), "or" for a broken link (target_lost),
// and suffix rules for plain non-executable files.
void start_color(const char* name, uint32_t mode, target_state target);
// The mode an entry's name is colored by: its target's when links take the
// color of a found target, else its own.
uint32_t color_mode_of(const file_entry* entry);
// The state a link's target text is colored with: a target that was not
// found is missing.
target_state target_text_state(const file_entry* entry);
// Writes the bytes of one slot.
void emit_slot(const color_slot* slot);
// Writes the sequence that ends a colored name.
void reset_color();
