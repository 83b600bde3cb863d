// The column count of the short layouts: the most columns, up to a number
// of candidates, whose column widths fit the line width.
#pragma once

// The rule: a candidate of c columns starts with every column 3 wide; each
// entry, in order, widens its column to its width plus the 2-column
// separator (no separator in column c - 1); a widening that brings the sum
// of the column widths to line_width or more rules the candidate out for
// good. The most columns from candidates down to 2 not ruled out are
// chosen, else 1. Downwards, entry i goes to column i / rows with rows =
// ceil(count / c); across, to column i mod c.
//
// widths: the count (at least 1) entry widths; candidates: at least 1, at
// most count. Stores the chosen candidate's column widths in
// column_widths (room for candidates values) and returns its column count.
// scratch has room for count values and is overwritten.
int fit_column_count(const int* widths, int count, int line_width, int candidates,
                     bool downwards, int* column_widths, int* scratch);
