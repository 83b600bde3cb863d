#include "entries/directory_reader.h"

#include <error.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "support/alloc.h"
#include "support/text_arena.h"

namespace {

// One buffer serves every directory, read one at a time. A member's
// record holds at most a name of the longest length any file system hands
// over (1,024 bytes through FUSE) and a few header bytes, so this size
// takes many members per read and never refuses one (EINVAL).
constexpr size_t read_buffer_size = 32768;
char* read_buffer = nullptr;

#ifdef TARV_CHECK_FAST_PATHS
// The members handed out for the directory being read, and the reading of
// the same directory again through a directory stream, which must give
// them all in the same order with the same types and inode numbers. A
// reading ended by an error is compared as far as it went. Plain records,
// zero before start-up, so that nothing runs before main to make them.
struct handed_member {
  ino64_t inode;
  unsigned char type;
  const char* name;  // in handed_names
};
struct handed_list {
  handed_member* members;
  size_t count;
  size_t capacity;
};
handed_list handed;
text_arena handed_names;

void note_handed(const struct dirent64& member) {
  if (handed.count == handed.capacity) {
    handed.capacity = handed.capacity ? handed.capacity * 2 : 64;
    handed.members = static_cast<handed_member*>(
        realloc_or_die(handed.members, handed.capacity * sizeof(handed_member)));
  }
  const char* name = arena_copy(&handed_names, member.d_name, strlen(member.d_name));
  handed.members[handed.count++] = {member.d_ino, member.d_type, name};
}

void forget_handed() {
  handed.count = 0;
  arena_reset(&handed_names);
}

[[noreturn]] void differs(const char* what, const char* name) {
  error(0, 0, "reading a directory by getdents64 differs from readdir: %s (%s)", what, name);
  abort();
}

// A reading again that the descriptor limit or memory refuses is no
// difference: that directory goes unchecked.
void check_against_readdir(const directory_reader& reader) {
  int copy = dup(reader.fd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) close(copy);
    forget_handed();
    return;
  }
  if (lseek(copy, 0, SEEK_SET) != 0) differs("cannot read again", strerror(errno));
  size_t index = 0;
  for (;;) {
    errno = 0;
    const struct dirent64* member = readdir64(dir);
    if (!member) {
      if (reader.error == 0 && errno != 0) differs("readdir failed", strerror(errno));
      break;
    }
    if (index == handed.count) {
      if (reader.error == 0) differs("readdir gives more members", member->d_name);
      break;
    }
    const handed_member& fast = handed.members[index++];
    if (strcmp(fast.name, member->d_name) != 0) differs("another name", fast.name);
    if (fast.type != member->d_type) differs("another type", fast.name);
    if (fast.inode != member->d_ino) differs("another inode number", fast.name);
  }
  if (reader.error == 0 && index != handed.count) differs("readdir gives fewer members", "");
  closedir(dir);
  forget_handed();
}
#endif

// Ends the reading: the end of the directory, or a failed read. A
// directory removed while it is read may answer ENOENT, which, as for
// readdir, is its end.
const struct dirent64* end_reading(directory_reader* reader, int error_number) {
  reader->ended = true;
  reader->error = error_number == ENOENT ? 0 : error_number;
#ifdef TARV_CHECK_FAST_PATHS
  check_against_readdir(*reader);
#endif
  return nullptr;
}

}  // namespace

void start_reading(directory_reader* reader, int fd) {
  if (!read_buffer) read_buffer = static_cast<char*>(alloc_or_die(read_buffer_size));
  *reader = {fd, 0, 0, false, 0};
}

// Members with inode number 0 are deleted ones that some file systems
// still hand over; readdir skips them, and so does this.
const struct dirent64* read_member(directory_reader* reader) {
  for (;;) {
    if (reader->ended) return nullptr;
    if (reader->next >= reader->end) {
      ssize_t got = getdents64(reader->fd, read_buffer, read_buffer_size);
      if (got <= 0) return end_reading(reader, got == 0 ? 0 : errno);
      reader->next = 0;
      reader->end = static_cast<size_t>(got);
    }
    auto* member = reinterpret_cast<const struct dirent64*>(read_buffer + reader->next);
    reader->next += member->d_reclen;
    if (member->d_ino == 0) continue;
#ifdef TARV_CHECK_FAST_PATHS
    note_handed(*member);
#endif
    return member;
  }
}
