/*
 * Each line goes out through the counted writers, so the output offset that recorded name
 * positions rest on takes in these bytes too.
 */
#include "output/directory_lines.h"

#include "driver/settings.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "support/human_size.h"
#include "support/messages.h"

// In zotan mode the header and total lines are indented like long lines.
static void put_zotan_indent() {
  if (offsets_recorded()) put_counted("  ", 2);
}

void print_directory_header(const char* name) {
  put_zotan_indent();
  print_recorded_name(name, settings.header_quoting, header_offsets);
  put_counted(":\n", 2);
}

void print_total_line(uint64_t block_sum) {
  put_zotan_indent();
  char buffer[size_text_capacity];
  put_counted(_("total"));
  put_counted(' ');
  // Rounding up counts a partial block whole: with 1024-byte blocks, a sum of 3 is 1536 bytes and
  // shows as 2.
  put_counted(format_size(block_sum, buffer, 512, settings.listing_block_size, rounding_ceiling));
  put_counted('\n');
}

void print_blank_line() { put_counted('\n'); }
