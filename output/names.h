// Quoted, measured name output, and the byte offsets of the zotan mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "support/quote.h"

// Output positions written by the listing writers so far (never reset;
// color sequences are not counted).
extern int64_t output_offset;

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

// Writes name quoted with options to stream (none: only measure), with
// non-printable characters hidden when hide_control_chars is on; returns
// the display width.
int quote_and_measure(FILE* stream, const char* name, const quote_options* options);

// Writes an entry name or link target with name_quoting, in its color, and
// records its start and end in offsets when given and offsets_recorded().
void print_quoted_name(const char* name, uint32_t mode, int target_ok, offset_list* offsets);

// One trailer line: marker and the list's values, after which the list
// counts as empty; nothing at all for an empty (or absent) list.
void print_offsets_line(const char* marker, offset_list* list);
// The three trailer lines of the zotan mode.
void print_offsets_trailer();
