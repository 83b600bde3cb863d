// The lines around a listed directory's entries: its header, its "total"
// line, and the blank line that separates one listing from the next.
#pragma once
#include <cstdint>

// The header line of a directory: name quoted with header_quoting, then
// ":"; in zotan mode indented, with the name's offsets recorded.
void print_directory_header(const char* name);
// "total" and block_sum (in 512-byte units) in the listing's block size.
void print_total_line(uint64_t block_sum);
// The empty line between two listings.
void print_blank_line();
