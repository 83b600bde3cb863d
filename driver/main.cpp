// The run sequence: settings, operands, the file group, the pending
// directories, the zotan trailer and the closing color.
#include <clocale>
#include <cstdlib>

#include "driver/catalogue_folder.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "entries/batch_lookup.h"
#include "entries/directory.h"
#include "entries/entry_table.h"
#include "entries/sort.h"
#include "output/colors.h"
#include "output/columns.h"
#include "output/directory_lines.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "support/messages.h"

// The catalogues are looked for only when one of them may serve the run.
static void set_up_locale() {
  setlocale(LC_ALL, "");
  catalogues_apply = catalogue_may_serve_run();
  if (!catalogues_apply) return;
  bindtextdomain(message_domain, running_catalogue_folder());
  textdomain(message_domain);
}

static void load_colors() {
  load_color_settings();
  reset_color();
  settings.check_link_targets =
      color_slots[slot_or].text ||
      (color_slots[slot_mi].text && settings.layout == layout_long);
}

// The status fields the listing reads besides the mode: a long line shows
// all but the inode number unless asked; the short layouts read only the
// columns they show and the number they sort by.
static int status_fields_read() {
  int fields = settings.show_inode ? field_inode : 0;
  if (settings.layout == layout_long)
    return fields | field_links_and_owners | field_blocks | field_size | field_time;
  if (settings.show_blocks) fields |= field_blocks;
  if (settings.sort_key == order_time) fields |= field_time;
  if (settings.sort_key == order_size) fields |= field_size;
  return fields;
}

// How closely add_entry examines each entry, and what it keeps. Recursion
// adds the lookups it needs member by member (entry_needs_lookup).
static void derive_lookup_needs() {
  settings.need_status = settings.sort_key == order_time || settings.sort_key == order_size ||
                         settings.layout == layout_long || settings.dereference ||
                         settings.show_blocks || settings.show_inode;
  settings.need_kind =
      !settings.need_status && (settings.use_color || settings.marks != marks_none);
  settings.kept_status_fields = status_fields_read();
}

// Prints the operands that are not listed as directories; returns whether
// anything was printed.
static bool print_file_group() {
  sort_entries();
  if (!settings.dirs_as_files) split_out_directories("", false);
  if (table.count == 0) return false;
  print_entries();
  if (directory_stack) print_blank_line();
  return true;
}

static void list_pending_directories() {
  while (pending_directory* node = pop_pending_directory()) {
    list_directory(node->path, node->shown_name, node->depth,
                   node->identity_known ? &node->identity : nullptr);
    free_pending_directory(node);
    print_directory_headers = true;
  }
}

int main(int argc, char** argv) {
  settings.invocation_mode = built_invocation_mode;
  settings.invoked_as = argc > 0 && argv[0] ? argv[0] : command_name_of(built_invocation_mode);
  set_up_locale();
  atexit(check_stdout_at_exit);
  start_stdout_writer();

  int first_operand = parse_command_line(argc, argv);
  if (settings.use_color) load_colors();
  derive_lookup_needs();
  if (offsets_recorded()) create_offset_lists();
  create_entry_table(100);
  clear_entries();

  bool no_operands = first_operand >= argc;
  add_operands(argv + first_operand, argc - first_operand);
  if (no_operands) {
    if (settings.dirs_as_files)
      add_entry(".", kind_directory, true, "");
    else
      push_pending_directory(".", nullptr);
  }

  bool file_group_printed = table.count > 0 && print_file_group();
  if (!file_group_printed && directory_stack && !directory_stack->next)
    print_directory_headers = false;
  list_pending_directories();

  if (offsets_recorded()) print_offsets_trailer();
  if (settings.use_color) {
    emit_slot(&color_slots[slot_lc]);
    emit_slot(&color_slots[slot_rc]);
  }
  exit(exit_code);
}
