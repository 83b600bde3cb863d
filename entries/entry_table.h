// The entry table of one listing and the door into it, add_entry, which
// looks entries up as closely as the settings require.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// (settings.shown_time chooses it at lookup), a device file's number shares
// its place with the block count, which is read only for regular files and
// directories, and only directories keep the device they are on.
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
  // The device the status was found on (st_dev), which with ino
  // identifies a directory queued for listing.
  uint64_t device;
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

// An entry of the table is the address of its name; what else it holds
// lives in the table's arena around the name, each part only when the
// entry has it, so that a listing of names alone costs little more than
// the names:
//   [status]                 when it was looked up: the fields of
//                            settings.kept_status_fields, then the mode
//   [target mode, 4 bytes]   when it has a link target
//   [tag, 1 byte]            kind and the flags of entry_tag_bits
//   name, terminator
//   [link target, terminator]
// The accessors below read these fields; make_entry writes them.
struct file_entry {
  char* name;  // owned by the table until the next clear_entries
};

// Everything an entry can hold, gathered while it is looked up.
struct entry_fields {
  const char* name;
  file_kind kind;
  const file_status* status;  // null when it was not looked up
  const char* link_target;    // link contents (or a linked operand as typed), or null
  uint32_t target_mode;       // mode of a link's target; 0 when not examined
  target_state target_ok;     // target_found or target_lost
};

// The flags beside the kind in an entry's tag byte.
enum entry_tag_bits : uint8_t {
  tag_kind = 0x1f,
  tag_has_status = 0x20,
  tag_has_link_target = 0x40,
  tag_target_found = 0x80,
};
static_assert(int{kind_arg_directory} <= int{tag_kind});

inline uint8_t entry_tag(const file_entry& entry) {
  return static_cast<uint8_t>(entry.name[-1]);
}

inline file_kind entry_kind(const file_entry& entry) {
  return static_cast<file_kind>(entry_tag(entry) & tag_kind);
}

inline bool entry_was_looked_up(const file_entry& entry) {
  return entry_tag(entry) & tag_has_status;
}

// The looked-up status, with 0 in the fields that were not kept; an entry
// that was not looked up gives zeros with the file-type bits of its kind
// as mode.
file_status entry_status(const file_entry& entry);

inline uint32_t entry_mode(const file_entry& entry) {
  uint8_t tag = entry_tag(entry);
  if (!(tag & tag_has_status)) return static_cast<uint32_t>(tag & tag_kind) << 12;
  uint32_t mode;
  memcpy(&mode, entry.name - 1 - (tag & tag_has_link_target ? 4 : 0) - sizeof mode, sizeof mode);
  return mode;
}

// The link contents (or a linked operand as typed), or null.
inline const char* entry_link_target(const file_entry& entry) {
  if (!(entry_tag(entry) & tag_has_link_target)) return nullptr;
  return entry.name + strlen(entry.name) + 1;
}

// The mode of a link's target; 0 when not examined.
inline uint32_t entry_target_mode(const file_entry& entry) {
  if (!(entry_tag(entry) & tag_has_link_target)) return 0;
  uint32_t mode;
  memcpy(&mode, entry.name - 1 - sizeof mode, sizeof mode);
  return mode;
}

inline target_state entry_target_ok(const file_entry& entry) {
  return entry_tag(entry) & tag_target_found ? target_found : target_lost;
}

struct entry_table {
  file_entry* entries;
  int capacity;
  int count;
  int block_width;  // width of the block column: 4 after a clear, at most 7
  // Whether the directory being listed was found searchable: only then
  // does recursion look up no more members than it needs (false after a
  // clear).
  bool members_searchable;
};

extern entry_table table;

// Creates the table with room for capacity entries.
void create_entry_table(int capacity);

// Releases the names and link targets of every entry; count 0, width 4.
void clear_entries();

// Stores fields in the table's arena; the entry lives until the next
// clear_entries. add_entry stores every entry it adds this way.
file_entry make_entry(const entry_fields& fields);

// Adds name (relative to parent, the empty text for operands) and returns
// its block count in 512-byte units, or 0 when it could not be examined
// (reported, exit_code 1, nothing added). parent_fd, when not AT_FDCWD, is
// an open descriptor of parent that member lookups are made relative to.
uint64_t add_entry(const char* name, file_kind kind, bool is_operand, const char* parent,
                   int parent_fd = AT_FDCWD);

// Whether add_entry looks up the status of an entry of this kind (for a
// member, the kind its directory entry gives).
bool entry_needs_lookup(file_kind kind, bool is_operand);

// The flags of add_entry's status lookups (fstatat): links are described
// themselves unless -L is on.
int entry_lookup_flags();

// A status lookup made before its entry is added (through the ring): the
// status it found, or the error it failed with.
struct status_lookup {
  const struct stat* status;  // read only when error_number is 0
  int error_number;
};

// What adding an entry whose lookup was made ahead gives its caller.
struct added_entry {
  uint64_t blocks;  // as add_entry returns them
  // A member link added without the examination of its target, which the
  // caller makes (relative to the directory) and records with
  // take_link_target_status.
  bool target_left;
};

// add_entry for an entry that entry_needs_lookup, whose lookup (the one
// add_entry would make) was made ahead.
added_entry add_looked_up_entry(const char* name, file_kind kind, bool is_operand,
                                const char* parent, int parent_fd, const status_lookup& lookup);

// Records the examination of a member link's target (the fstatat of its
// contents relative to the directory, following links): its status, or
// null when it failed, which is not reported.
void take_link_target_status(file_entry* entry, const struct stat* target_status);

// Reports that the file at path could not be read (the system's text for
// error_number) and makes the run end with status 1; the run goes on.
void report_file_error(const char* path, int error_number);

// The target of a link at link_path with contents link_text as seen from
// the current directory; null when link_text is null. The text lives in a
// buffer of the table's until the next call, so the caller frees nothing.
const char* resolve_link_path(const char* link_path, const char* link_text);

// Writes parent and name joined into buffer, which has room for both, one
// slash and a terminator. A parent of "." gives name alone.
void join_entry_path(char* buffer, const char* parent, const char* name);
