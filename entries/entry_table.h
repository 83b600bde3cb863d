// The entry table of one listing and the door into it, add_entry, which
// looks entries up as closely as the settings require.
#pragma once
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

// Numbered like the directory-entry type codes: kind << 12 gives the
// file-type bits of a mode. One byte, to keep the entry record small.
enum file_kind : uint8_t {
  kind_unknown = 0,
  kind_fifo = 1,
  kind_char_device = 2,
  kind_directory = 4,
  kind_block_device = 6,
  kind_regular = 8,
  kind_symlink = 10,
  kind_socket = 12,
  kind_arg_directory = 30,
};

// The fields of a status record that the listing reads. When no status was
// looked up only mode is set, holding the file-type bits of the kind.
// The record is kept small, as a large directory holds one per member: of
// the three times only the one the listing shows and sorts by is kept
// (settings.shown_time chooses it at lookup), and the device number shares
// its place with the block count, which is read only for regular files and
// directories.
struct file_status {
  uint32_t mode;
  uint32_t nlink;
  uint32_t uid;
  uint32_t gid;
  union {
    uint64_t rdev;    // character and block devices
    uint64_t blocks;  // every other file, in 512-byte units
  };
  int64_t size;
  uint64_t ino;
  int64_t time;  // modification, status change or access time, in seconds
};

// The block count an entry shows: only regular files and directories show
// theirs; for a device the place holds its device number, and links, FIFOs
// and sockets show 0 whatever their status says.
inline uint64_t shown_blocks(const file_status& status) {
  return S_ISREG(status.mode) || S_ISDIR(status.mode) ? status.blocks : 0;
}

// How far a symbolic link's target was examined, which decides its colors.
// An entry holds target_found or target_lost (also every entry that is not
// a link); the text of a lost target is colored as target_missing.
enum target_state : int8_t {
  target_missing = -1,  // the text shown is a target that is missing or was not examined
  target_lost = 0,      // not examined, or not found (a broken link)
  target_found = 1,     // examined successfully
};

struct file_entry {
  char* name;         // owned by the table until the next clear_entries
  char* link_target;  // link contents (or a linked operand as typed), or null
  file_status status;
  uint32_t target_mode;  // mode of a link's target; 0 when not examined
  target_state target_ok;  // target_found or target_lost
  file_kind kind;
};

struct entry_table {
  file_entry* entries;
  int capacity;
  int count;
  int block_width;  // width of the block column: 4 after a clear, at most 7
};

extern entry_table table;

// Creates the table with room for capacity entries.
void create_entry_table(int capacity);

// Releases the names and link targets of every entry; count 0, width 4.
void clear_entries();

// Adds name (relative to parent, the empty text for operands) and returns
// its block count in 512-byte units, or 0 when it could not be examined
// (reported, exit_code 1, nothing added). parent_fd, when not AT_FDCWD, is
// an open descriptor of parent that member lookups are made relative to.
uint64_t add_entry(const char* name, file_kind kind, bool is_operand, const char* parent,
                   int parent_fd = AT_FDCWD);

// Reports that the file at path could not be read (the system's text for
// error_number) and makes the run end with status 1; the run goes on.
void report_file_error(const char* path, int error_number);

// The target of a link at link_path with contents link_text as seen from
// the current directory, newly allocated; null when link_text is null.
char* resolve_link_path(const char* link_path, const char* link_text);

// Writes parent and name joined into buffer, which has room for both, one
// slash and a terminator. A parent of "." gives name alone.
void join_entry_path(char* buffer, const char* parent, const char* name);
