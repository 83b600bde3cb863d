// Quoted, measured name output, and the byte offsets of the zotan mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include "entries/entry_table.h"
#include "support/quote.h"
#include "support/utf8.h"

// A growable list of offsets, appended one value at a time.
struct offset_list {
  int64_t* values;
  size_t count;
  size_t capacity;
};

// The start and end offsets of every long-line name, and of every header
// name; both null unless offsets_recorded().
extern offset_list* name_offsets;
extern offset_list* header_offsets;

// True when zotan_mode is on and the layout is long: offsets are recorded
// and the trailer is written.
bool offsets_recorded();

// Creates both offset lists, empty.
void create_offset_lists();
// Appends value at the end of list, growing its storage as needed.
void append_offset(offset_list* list, int64_t value);

// Room for the quoted form of almost every name; longer ones get a buffer
// of their own.
inline constexpr size_t shown_name_room = 8192;

// A name as it is shown. text is the name itself when quoting and hiding
// change nothing, else it lies in the caller's room or in owned.
struct shown_name {
  const char* text;
  size_t length;
  int width;    // display width; -1 when not measured
  char* owned;  // the buffer of a quoted text longer than the room, or null
};

// Whether entry names are shown as they are: the literal style, nothing
// hidden.
bool names_shown_unchanged();

// The display width of name shown as it is (names_shown_unchanged), in
// the character locale whose facts are given, read once by the caller for
// many names; stores its length.
int unchanged_name_width(const char* name, const character_locale& facts, size_t* length);

// name quoted with options, with non-printable characters hidden when
// hide_control_chars is on; measured when measure is set (or when hiding
// measures anyway). room has shown_name_room bytes; release_shown_name
// frees what the result owns.
shown_name show_name(const char* name, const quote_options* options, bool measure, char* room);
void release_shown_name(shown_name* shown);

// Quotes name as show_name does and writes it to standard output when
// write is set (else only measures); returns the display width.
int quote_and_measure(bool write, const char* name, const quote_options* options);

// Writes name quoted with options and, when offsets is given and
// offsets_recorded(), appends the offsets of its first byte and of the byte
// after it.
void print_recorded_name(const char* name, const quote_options* options, offset_list* offsets);

// Writes an entry name or link target with name_quoting, in its color, and
// records its start and end in offsets as print_recorded_name does.
void print_quoted_name(const char* name, uint32_t mode, target_state target,
                       offset_list* offsets);

// Writes the shown text (length bytes) of an entry name in the color of
// name, mode and target.
void print_shown_name(const char* name, const char* text, size_t length, uint32_t mode,
                      target_state target);

// One trailer line: marker and the list's values, after which the list
// counts as empty; nothing at all for an empty (or absent) list.
void print_offsets_line(const char* marker, offset_list* list);
// The three trailer lines of the zotan mode.
void print_offsets_trailer();
