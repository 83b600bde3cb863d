// Option and environment decoding: the invocation mode's defaults, then the
// environment, then the command line in order, then the settings derived
// from their final values.
#include "driver/options.h"

#include <error.h>
#include <getopt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "driver/settings.h"
#include "driver/usage.h"
#include "entries/directory.h"
#include "support/block_size.h"
#include "support/keywords.h"
#include "support/messages.h"
#include "support/quote.h"
#include "support/quoting_style_words.h"
#include "support/xstrtol.h"

namespace {

// Keyword tables: synonyms stand next to each other, so that a prefix they
// share is not ambiguous and the list of valid words groups them.
const char* const format_words[] = {"verbose", "long",     "commas",        "horizontal",
                                    "across",  "vertical", "single-column", nullptr};
// Parallel to format_words: the index of a matched word picks the value here, so "commas" at index
// 2 gives layout_commas. Both lists must change together. The closing nullptr of the words has no
// partner.
const int32_t format_values[] = {layout_long,   layout_long,     layout_commas,
                                 layout_across, layout_across,   layout_vertical,
                                 layout_single_column};

const char* const sort_words[] = {"none", "time", "size", "extension", "version", nullptr};
const int32_t sort_values[] = {order_none, order_time, order_size, order_extension,
                               order_version};

// There is no word for the modification time. It is the starting value set by
// reset_listing_choices and applies when none of -c, -u and --time is given.
const char* const time_words[] = {"atime", "access", "use", "ctime", "status", nullptr};
const int32_t time_values[] = {stamp_access, stamp_access, stamp_access, stamp_change,
                               stamp_change};

const char* const color_words[] = {"always", "yes", "force",  "never", "no",
                                   "none",   "auto", "tty", "if-tty", nullptr};
// Three words per choice in the order of color_words, so "if-tty" at index 8 gives colorize_if_tty
// and "never" at index 3 gives colorize_never.
const int32_t color_values[] = {colorize_always, colorize_always, colorize_always,
                                colorize_never,  colorize_never,  colorize_never,
                                colorize_if_tty, colorize_if_tty, colorize_if_tty};

const char* const indicator_style_words[] = {"none", "classify", "file-type", nullptr};
const int32_t indicator_style_values[] = {marks_none, marks_classify, marks_file_type};

// Codes of the options that have no short form.
enum long_only_option : int {
  // Numbering starts above CHAR_MAX so that no code can equal an option letter in the switch of
  // apply_option. Nor can one equal the 0 that getopt_long returns for a stored flag.
  option_block_size = CHAR_MAX + 1,
  option_color,
  option_format,
  option_help,
  option_indicator_style,
  option_quoting_style,
  option_show_control_chars,
  option_sort,
  option_time,
  option_version,
};

const char short_options[] = "abcdefghiklmnopqrstuvw:xABCDFGHI:LNQRST:UX1";

// getopt_long stores the flag of --full-time here itself.
int full_time_flag = 0;

// Entries that carry a letter share the case of that short option, so both spellings act alike.
// --full-time has a flag pointer instead: getopt_long stores 1 there and returns 0. The all-zero
// entry ends the table and must stay last.
const option long_options[] = {
    {"all", no_argument, nullptr, 'a'},
    {"escape", no_argument, nullptr, 'b'},
    {"directory", no_argument, nullptr, 'd'},
    {"zotan", no_argument, nullptr, 'D'},
    {"full-time", no_argument, &full_time_flag, 1},
    {"human-readable", no_argument, nullptr, 'h'},
    {"inode", no_argument, nullptr, 'i'},
    {"kilobytes", no_argument, nullptr, 'k'},
    {"longname", no_argument, nullptr, 'e'},
    {"numeric-uid-gid", no_argument, nullptr, 'n'},
    {"no-group", no_argument, nullptr, 'G'},
    {"hide-control-chars", no_argument, nullptr, 'q'},
    {"reverse", no_argument, nullptr, 'r'},
    {"size", no_argument, nullptr, 's'},
    {"width", required_argument, nullptr, 'w'},
    {"almost-all", no_argument, nullptr, 'A'},
    {"ignore-backups", no_argument, nullptr, 'B'},
    {"classify", no_argument, nullptr, 'F'},
    {"file-type", no_argument, nullptr, 'p'},
    {"si", no_argument, nullptr, 'H'},
    {"ignore", required_argument, nullptr, 'I'},
    {"indicator-style", required_argument, nullptr, option_indicator_style},
    {"dereference", no_argument, nullptr, 'L'},
    {"literal", no_argument, nullptr, 'N'},
    {"quote-name", no_argument, nullptr, 'Q'},
    {"quoting-style", required_argument, nullptr, option_quoting_style},
    {"recursive", no_argument, nullptr, 'R'},
    {"format", required_argument, nullptr, option_format},
    {"show-control-chars", no_argument, nullptr, option_show_control_chars},
    {"sort", required_argument, nullptr, option_sort},
    {"tabsize", required_argument, nullptr, 'T'},
    {"time", required_argument, nullptr, option_time},
    {"color", optional_argument, nullptr, option_color},
    {"block-size", required_argument, nullptr, option_block_size},
    {"help", no_argument, nullptr, option_help},
    {"version", no_argument, nullptr, option_version},
    {nullptr, 0, nullptr, 0},
};

const char package_name[] = "Ostra vornel";

// Wraps show_usage in a function without parameters, the form in which parse_command_line installs
// it as the keyword failure hook.
void exit_with_try_help() { show_usage(1); }

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

// The short layout a listing falls back to: columns on a terminal, one name
// per line elsewhere.
listing_layout default_short_layout() {
  return stdout_is_terminal() ? layout_vertical : layout_single_column;
}

// Sets only what differs between the commands. tarv looks at standard output, while mavo and zelt
// keep a fixed layout and the escape style even in a pipe. QUOTING_STYLE and the options come
// later and can replace these choices.
void apply_mode_defaults() {
  switch (settings.invocation_mode) {
    case mode_tarv:
      settings.layout = default_short_layout();
      settings.hide_control_chars = stdout_is_terminal();
      break;
    case mode_mavo:
      settings.layout = layout_vertical;
      change_quote_style(&global_quote_options, style_escape);
      break;
    case mode_zelt:
      settings.layout = layout_long;
      change_quote_style(&global_quote_options, style_escape);
      break;
  }
}

// Leaves alone the layout, control character and quoting choices that apply_mode_defaults has just
// made, since it runs after that function.
void reset_listing_choices() {
  settings.shown_time = stamp_modify;
  settings.full_time = false;
  // getopt_long writes this variable rather than the setting, so both are cleared.
  // parse_command_line copies the flag into the setting once all options are read.
  full_time_flag = 0;
  settings.sort_key = order_name;
  settings.reverse_order = false;
  settings.ids_as_numbers = false;
  settings.show_blocks = false;
  settings.marks = marks_none;
  settings.show_inode = false;
  settings.dereference = false;
  settings.recursive = false;
  settings.dirs_as_files = false;
  settings.show_hidden = false;
  settings.show_all = false;
  settings.skip_patterns = nullptr;
}

// Widths and tab sizes: a C-style number (decimal, 0x hexadecimal or 0
// octal) whose trailing characters are ignored, at least minimum.
bool read_count(const char* text, int32_t minimum, int* out) {
  int32_t value;
  // On failure *out is left untouched, and the environment readers rely on that to keep the
  // default they stored beforehand. With minimum 1 the text "0" is refused; with minimum 0 it is
  // accepted.
  if (xstrtol(text, nullptr, 0, &value, nullptr) != scan_ok || value < minimum) return false;
  *out = value;
  return true;
}

void read_quoting_style_variable() {
  const char* value = getenv("QUOTING_STYLE");
  if (!value) return;
  int index = match_keyword_nocase(value, quoting_style_words, quoting_style_values,
                                   sizeof(int32_t));
  // A value that matches no style is ignored without a message and the mode's style stays, whereas
  // a bad --quoting-style word ends the process.
  if (index >= 0)
    change_quote_style(&global_quote_options,
                       static_cast<quoting_style>(quoting_style_values[index]));
}

void read_columns_variable() {
  // Stored first, so that 80 remains when COLUMNS is unset, empty or rejected. An empty value is
  // skipped without a warning.
  settings.line_width = 80;
  const char* value = getenv("COLUMNS");
  if (value && *value && !read_count(value, 1, &settings.line_width))
    error(0, 0, _("ignoring invalid width in environment variable COLUMNS: %s"),
          quote_default(value));
}

// Runs after read_columns_variable, so a real terminal's width wins over COLUMNS, and -w later
// wins over both. The ioctl fails when standard output is not a terminal, and a column count of 0
// means the size is unknown; in both cases the earlier width stays.
void read_terminal_width() {
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != -1 && size.ws_col != 0)
    settings.line_width = size.ws_col;
}

void read_tabsize_variable() {
  settings.tab_size = 8;
  // The mere presence of POSIXLY_CORRECT counts, even with an empty value: TABSIZE is then not
  // read and the tab size stays 8.
  if (getenv("POSIXLY_CORRECT")) return;
  const char* value = getenv("TABSIZE");
  if (value && !read_count(value, 0, &settings.tab_size))
    error(0, 0, _("ignoring invalid tab size in environment variable TABSIZE: %s"),
          quote_default(value));
}

// The value of a WORD argument; a word that matches nothing or is ambiguous
// ends the process through the failure hook, so an index is always found.
int32_t keyword_value(const char* option_name, const char* const* words,
                      const int32_t* values) {
  // The word comes from getopt_long's global optarg, not from a parameter, so this may be called
  // only while the option that carries the word is being applied.
  int index = keyword_or_die(option_name, optarg, words, values, sizeof(int32_t), true,
                             keyword_failure_hook);
  return values[index];
}

void apply_color_choice(const char* word) {
  // A null word is a plain --color and means always. With "auto" the result depends on the
  // terminal test, so the same command is colored on a terminal and plain in a pipe.
  int32_t when = word ? keyword_value("--color", color_words, color_values) : colorize_always;
  settings.use_color =
      when == colorize_always || (when == colorize_if_tty && stdout_is_terminal());
  // Escape sequences make tab-based padding unreliable, so spaces only.
  if (settings.use_color) settings.tab_size = 0;
}

// Acts on the settings as they are at this point of the command line, so order matters: "-l -f"
// ends in a short layout, while "-f -l" is long again. In the same way "--color -f" has no color
// and "-f --color" can have it.
void apply_unsorted_listing() {
  settings.show_all = true;
  settings.show_hidden = true;
  settings.sort_key = order_none;
  // Only the long layout is replaced; one chosen earlier with -x, -m or -C is kept.
  if (settings.layout == layout_long) settings.layout = default_short_layout();
  settings.show_blocks = false;
  settings.use_color = false;
}

[[noreturn]] void print_version_and_exit() {
  print_version_text(command_name_of(settings.invocation_mode), package_name,
                     TARV_VERSION_TEXT, TARV_AUTHORS);
  exit(0);
}

// Applies one option as getopt_long returned it; sets *sort_given for the
// options that choose a sort order.
void apply_option(int code, bool* sort_given) {
  switch (code) {
    case 0:  // a flag stored by getopt_long itself
      break;
    case 'a':
      settings.show_all = true;
      settings.show_hidden = true;
      break;
    case 'b':
      change_quote_style(&global_quote_options, style_escape);
      break;
    case 'c':
      settings.shown_time = stamp_change;
      break;
    case 'd':
      settings.dirs_as_files = true;
      break;
    case 'D':
      settings.zotan_mode = true;
      break;
    case 'e':
      settings.full_owner_names = true;
      break;
    case 'f':
      apply_unsorted_listing();
      *sort_given = true;
      break;
    case 'g':
      // Accepted without changing a setting; without this case the letter would reach the default
      // and end in the usage text.
      break;
    case 'h':
      // -h, -H, -k and --block-size all write this one field, so the last given wins. The negative
      // sign keeps the 1024 of -h distinct from the plain 1024 of -k.
      settings.listing_block_size = -1024;
      break;
    case 'H':
      settings.listing_block_size = -1000;
      break;
    case 'i':
      settings.show_inode = true;
      break;
    case 'k':
      settings.listing_block_size = 1024;
      break;
    case 'l':
      settings.layout = layout_long;
      break;
    case 'm':
      settings.layout = layout_commas;
      break;
    case 'n':
      settings.ids_as_numbers = true;
      break;
    case 'o':
      // The same as -l with -G. A later layout option replaces the layout, but the group stays
      // omitted.
      settings.layout = layout_long;
      settings.omit_group = true;
      break;
    case 'G':
      settings.omit_group = true;
      break;
    case 'p':
      settings.marks = marks_file_type;
      break;
    case 'F':
      settings.marks = marks_classify;
      break;
    case 'q':
      settings.hide_control_chars = true;
      break;
    case 'r':
      settings.reverse_order = true;
      break;
    case 's':
      settings.show_blocks = true;
      break;
    case 't':
      // Every sort option writes the same key, so the last one wins. Setting sort_given also stops
      // apply_automatic_time_sort from replacing the key afterwards.
      settings.sort_key = order_time;
      *sort_given = true;
      break;
    case 'u':
      settings.shown_time = stamp_access;
      break;
    case 'v':
      settings.sort_key = order_version;
      *sort_given = true;
      break;
    case 'w':
      // A width must be at least 1, so "-w 0" is an error. error with status 1 exits, so the loop
      // never goes on with a bad width.
      if (!read_count(optarg, 1, &settings.line_width))
        error(1, 0, _("invalid line width: %s"), quote_default(optarg));
      break;
    case 'x':
      settings.layout = layout_across;
      break;
    case 'A':
      settings.show_hidden = true;
      // Cleared because -a may have come first: "-a -A" acts as -A, and "-A -a" as -a.
      settings.show_all = false;
      break;
    case 'B':
      push_skip_pattern("*~");
      // Spells out the leading dot, so that a name like .notes~ is covered even where * does not
      // match a dot at the start.
      push_skip_pattern(".*~");
      break;
    case 'C':
      settings.layout = layout_vertical;
      break;
    case 'I':
      push_skip_pattern(optarg);
      break;
    case 'L':
      settings.dereference = true;
      break;
    case 'N':
      change_quote_style(&global_quote_options, style_literal);
      break;
    case 'Q':
      change_quote_style(&global_quote_options, style_c);
      break;
    case 'R':
      settings.recursive = true;
      break;
    case 'S':
      settings.sort_key = order_size;
      *sort_given = true;
      break;
    case 'T':
      // Unlike the line width, 0 is valid here: it is the value that color output uses for padding
      // with spaces only.
      if (!read_count(optarg, 0, &settings.tab_size))
        error(1, 0, _("invalid tab size: %s"), quote_default(optarg));
      break;
    case 'U':
      settings.sort_key = order_none;
      *sort_given = true;
      break;
    case 'X':
      settings.sort_key = order_extension;
      *sort_given = true;
      break;
    case '1':
      settings.layout = layout_single_column;
      break;
    case option_block_size:
      resolve_block_size(optarg, true, &settings.listing_block_size);
      break;
    case option_color:
      // optarg is null unless the word is attached with "=". In "--color never" the word is
      // therefore an operand, not the choice.
      apply_color_choice(optarg);
      break;
    case option_format:
      settings.layout =
          static_cast<listing_layout>(keyword_value("--format", format_words, format_values));
      break;
    case option_help:
      // No break follows, so this case depends on show_usage ending the process.
      show_usage(0);
    case option_indicator_style:
      settings.marks = static_cast<mark_style>(
          keyword_value("--indicator-style", indicator_style_words, indicator_style_values));
      break;
    case option_quoting_style:
      change_quote_style(&global_quote_options,
                         static_cast<quoting_style>(keyword_value(
                             "--quoting-style", quoting_style_words, quoting_style_values)));
      break;
    case option_show_control_chars:
      settings.hide_control_chars = false;
      break;
    case option_sort:
      settings.sort_key =
          static_cast<sort_order>(keyword_value("--sort", sort_words, sort_values));
      *sort_given = true;
      break;
    case option_time:
      settings.shown_time =
          static_cast<time_stamp>(keyword_value("--time", time_words, time_values));
      break;
    case option_version:
      print_version_and_exit();
    default:  // getopt_long has already described the problem
      show_usage(1);
  }
}

void mark_each(quote_options* options, const char* characters) {
  for (const char* c = characters; *c; c++) mark_quoted_char(options, *c, 1);
}

// Names get backslashes before the characters that would be mistaken for
// type marks or, in the escape style, before spaces; directory headers
// only before the colon that follows them.
void build_quoting_options() {
  // Works on a copy, so the marks added below affect names only. It has to run after the option
  // loop, when the quoting style and the type marks are final.
  settings.name_quoting = copy_quote_options(&global_quote_options);
  if (quote_style_of(settings.name_quoting) == style_escape)
    mark_quoted_char(settings.name_quoting, ' ', 1);
  if (settings.marks == marks_classify)
    mark_each(settings.name_quoting, "*=@|");
  else if (settings.marks == marks_file_type)
    mark_each(settings.name_quoting, "=@|");
  // Copied from the global options again, not from name_quoting, which keeps the space and type
  // mark characters out of the headers.
  settings.header_quoting = copy_quote_options(&global_quote_options);
  mark_quoted_char(settings.header_quoting, ':', 1);
}

// -c and -u sort by their time in the short layouts; in the long layout
// they only choose the time shown, unless a sort order was asked for.
void apply_automatic_time_sort(bool sort_given) {
  // Tests the final layout, so "-c -l" and "-l -c" agree: the order stays by name. "-c" alone in a
  // short layout becomes order_time, while "-c -U" keeps order_none because a sort was given.
  if ((settings.shown_time == stamp_change || settings.shown_time == stamp_access) &&
      !sort_given && settings.layout != layout_long)
    settings.sort_key = order_time;
}

void fetch_time_formats() {
  if (settings.layout != layout_long) return;
  if (settings.full_time) {
    const char* full = translated(N_("%a %b %d %H:%M:%S %Y"), LC_TIME);
    settings.stamp_formats[0] = full;
    settings.stamp_formats[1] = full;
  } else {
    settings.stamp_formats[0] = translated(N_("%b %e  %Y"), LC_TIME);
    settings.stamp_formats[1] = translated(N_("%b %e %H:%M"), LC_TIME);
  }
}

}  // namespace

const char* command_name_of(invocation_mode mode) {
  switch (mode) {
    case mode_mavo:
      return "mavo";
    case mode_zelt:
      return "zelt";
    case mode_tarv:
      break;
  }
  return "tarv";
}

// The environment is read before the options so that every option overrides
// it; the quoting options and the time sort are derived last, from the final
// values.
int parse_command_line(int argc, char** argv) {
  // Set before any option is decoded, since keyword_value hands this hook on when a word fails to
  // match.
  keyword_failure_hook = exit_with_try_help;
  settings.hide_control_chars = false;
  bool sort_given = false;
  apply_mode_defaults();
  reset_listing_choices();
  read_quoting_style_variable();
  resolve_block_size(getenv("TARV_BLOCK_SIZE"), false, &settings.listing_block_size);
  read_columns_variable();
  read_terminal_width();
  read_tabsize_variable();

  int code;
  // Options take effect one by one in the order given, which is why the later of two conflicting
  // ones wins.
  while ((code = getopt_long(argc, argv, short_options, long_options, nullptr)) != -1)
    apply_option(code, &sort_given);
  settings.full_time = full_time_flag != 0;

  build_quoting_options();
  apply_automatic_time_sort(sort_given);
  fetch_time_formats();
  // The index of the first operand, which main uses to find the names to list. It equals argc when
  // there are none.
  return optind;
}
