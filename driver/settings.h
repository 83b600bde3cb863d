// The process-wide settings of one run, the run state beside them, and the
// stack of directories still to be listed.
#pragma once
#include <cstdint>
#include "support/quote.h"

enum invocation_mode : int { mode_tarv = 1, mode_mavo = 2, mode_zelt = 3 };

// The mode of the command being run: each command's own object
// (driver/command_mode.cpp) defines it; main copies it into the settings.
extern const invocation_mode built_invocation_mode;

enum listing_layout : int {
  layout_long = 0,
  layout_single_column = 1,
  layout_vertical = 2,
  layout_across = 3,
  layout_commas = 4,
};

enum sort_order : int {
  order_none = 0,
  order_name = 1,
  order_extension = 2,
  order_time = 3,
  order_size = 4,
  order_version = 5,
};

enum time_stamp : int { stamp_modify = 0, stamp_change = 1, stamp_access = 2 };

enum color_when : int { colorize_never = 0, colorize_always = 1, colorize_if_tty = 2 };

enum mark_style : int { marks_none = 0, marks_classify = 1, marks_file_type = 2 };

struct skip_pattern;

// The status fields an entry keeps besides its mode, as bits.
enum status_field : int {
  field_links_and_owners = 1,  // link count, owner and group
  field_blocks = 2,            // block count or device number
  field_size = 4,
  field_inode = 8,
  field_time = 16,
  field_device = 32,  // kept for directories, with the inode, whatever is read
  every_status_field = 63,
};

// Filled by option decoding, completed by main, read by everything else.
// After start-up only owner_width and group_width change.
struct listing_settings {
  ::invocation_mode invocation_mode = mode_tarv;
  const char* invoked_as = "tarv";
  listing_layout layout = layout_single_column;
  int line_width = 80;
  int tab_size = 8;
  mark_style marks = marks_none;
  bool use_color = false;
  bool color_link_as_target = false;
  bool hide_control_chars = false;
  quote_options* name_quoting = nullptr;
  quote_options* header_quoting = nullptr;
  bool zotan_mode = false;
  bool show_inode = false;
  bool show_blocks = false;
  int32_t listing_block_size = 0;
  bool full_owner_names = false;
  bool ids_as_numbers = false;
  bool omit_group = false;
  int owner_width = 8;
  int group_width = 8;
  bool full_time = false;
  // [0] for times older than six months or in the future, [1] for recent.
  const char* stamp_formats[2] = {nullptr, nullptr};
  time_stamp shown_time = stamp_modify;
  sort_order sort_key = order_name;
  bool reverse_order = false;
  bool show_all = false;
  bool show_hidden = false;
  skip_pattern* skip_patterns = nullptr;
  bool dirs_as_files = false;
  bool recursive = false;
  bool dereference = false;
  bool need_status = false;
  bool need_kind = false;
  bool check_link_targets = false;
  // The status_field bits of the fields the listing reads; entries keep no
  // others, which keeps a large directory's table small.
  int kept_status_fields = every_status_field;
};

extern listing_settings settings;

// The current time as last read from the clock; seconds start at the most
// negative value, which marks it as not read yet.
struct cached_time {
  int64_t seconds;
  int32_t nanoseconds;
};

extern int exit_code;
extern bool print_directory_headers;
extern cached_time cached_now;

// What the lookup of a queued directory found: it is listed only if the
// directory opened later is this one. A subdirectory whose directory
// entry said directory is queued without one, as it was not looked up.
struct queued_identity {
  uint64_t inode;
  uint64_t device;  // st_dev
};

struct pending_directory {
  char* path;
  char* shown_name;  // shown in the header instead of path, or null
  int depth;         // 0 for operands, the parent's depth + 1 for subdirectories
  bool identity_known;
  queued_identity identity;  // when identity_known
  pending_directory* next;
};

// Head of the last-in first-out list of directories still to be listed.
extern pending_directory* directory_stack;

// Pushes copies of path and shown_name (which may be null) and of the
// identity, when there is one.
void push_pending_directory(const char* path, const char* shown_name, int depth = 0,
                            const queued_identity* identity = nullptr);

// Unlinks and returns the head of directory_stack (null when empty); the
// caller frees it with free_pending_directory.
pending_directory* pop_pending_directory();
void free_pending_directory(pending_directory* node);

// At-exit check: "write error" and status 1 when standard output failed.
void check_stdout_at_exit();
