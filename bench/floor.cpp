// tarv_floor: the least work a lister has to do, as a yardstick for tarv's
// benchmark times.
//
//   tarv_floor [-l [-o]] [-a] [-R] [-c] DIR
//
// It reads DIR, looks up each member's status relative to the directory's
// descriptor when -l asks for it, sorts the names by byte order (with -c by
// strcoll in the locale of the environment: std::sort with strcoll as the
// comparison, the plain name order of a collating locale) and writes one
// short line per member: the name, or with -l the mode in octal, the link
// count, owner and group ids, size, modification time in seconds and the name.
// -a keeps the names starting with "."; -R goes on into every
// subdirectory, depth first in sort order, with a "DIR:" header per
// directory and, with -l, a "total" line. Without -l a member is looked up
// only when its directory entry does not give its type, to know whether it
// is a directory. Nothing is quoted or aligned.
//
// It loads the locale from the environment, as a listing in the user's
// locale must (for its order, widths and dates, even where the floor then
// sorts by bytes). -o (with -l) does what a long listing adds to the
// lookups: the owner and group by name, each id looked up once a run (the
// number when it has no name), and the time in seconds of the local zone.
//
// Names (and with -l their status fields) are packed into large reusable
// blocks, the sort compares with strcmp, and output goes out through one
// 1 MiB buffer, so no member costs an allocation or a formatted print.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char* what)
{
  std::fprintf(stderr, "tarv_floor: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// Standard output through one large buffer, emptied with write(2).
constexpr size_t output_capacity = size_t{1} << 20;
char output_buffer[output_capacity];
size_t output_used = 0;

void flush_output()
{
  size_t done = 0;
  while (done < output_used) {
    ssize_t n = write(STDOUT_FILENO, output_buffer + done, output_used - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      die("write error");
    }
    done += static_cast<size_t>(n);
  }
  output_used = 0;
}

// Makes room for n more bytes (n is at most a line, far below the capacity).
inline char* output_room(size_t n)
{
  if (output_used + n > output_capacity)
    flush_output();
  return output_buffer + output_used;
}

inline void put_bytes(const char* text, size_t length)
{
  std::memcpy(output_room(length), text, length);
  output_used += length;
}

inline void put_char(char c)
{
  *output_room(1) = c;
  ++output_used;
}

// Writes the digits of value in the given base (8 or 10), then one space.
inline void put_number(uint64_t value, unsigned base = 10)
{
  char digits[24];
  char* start = digits + sizeof digits;
  *--start = ' ';
  do {
    *--start = static_cast<char>('0' + value % base);
    value /= base;
  } while (value != 0);
  put_bytes(start, static_cast<size_t>(digits + sizeof digits - start));
}

inline void put_signed(int64_t value)
{
  if (value < 0) {
    put_char('-');
    put_number(0 - static_cast<uint64_t>(value));
  } else {
    put_number(static_cast<uint64_t>(value));
  }
}

// The name of each owner or group id met so far: a lister looks every id up
// once a run, since the system's lookup may read a file or ask a service.
struct id_name {
  uint32_t id;
  std::string name;
};
std::vector<id_name> user_names;
std::vector<id_name> group_names;

std::string name_of_user(uint32_t id)
{
  const passwd* record = getpwuid(id);
  return record != nullptr ? record->pw_name : std::to_string(id);
}

std::string name_of_group(uint32_t id)
{
  const group* record = getgrgid(id);
  return record != nullptr ? record->gr_name : std::to_string(id);
}

// Writes the name of id, then one space.
void put_id_name(std::vector<id_name>& names, uint32_t id, std::string (*look_up)(uint32_t))
{
  auto known = std::find_if(names.begin(), names.end(),
                            [id](const id_name& entry) { return entry.id == id; });
  if (known == names.end()) {
    names.push_back({id, look_up(id)});
    known = names.end() - 1;
  }
  put_bytes(known->name.data(), known->name.size());
  put_char(' ');
}

// A time in seconds as the local zone counts them: what a listing's dates
// need from the zone, without their formatting.
int64_t local_seconds(int64_t seconds)
{
  time_t time = static_cast<time_t>(seconds);
  struct tm fields;
  if (localtime_r(&time, &fields) == nullptr)
    return seconds;
  return seconds + fields.tm_gmtoff;
}

// The status fields a long line shows, stored right before the member's name.
struct member_status {
  uint64_t size;
  int64_t mtime;
  uint64_t blocks;
  uint32_t mode;
  uint32_t nlink;
  uint32_t uid;
  uint32_t gid;
};
static_assert(sizeof(member_status) % alignof(member_status) == 0);

inline const member_status* status_of(const char* name)
{
  return reinterpret_cast<const member_status*>(name - sizeof(member_status));
}

// Without -l, a recursive run keeps one byte before each name: whether the
// member is a directory.
inline bool is_directory(const char* name, bool long_lines)
{
  return long_lines ? S_ISDIR(status_of(name)->mode) : name[-1] != 0;
}

// Whether the member is a directory, from its directory entry, or looked up
// when the entry does not say.
bool names_directory(int descriptor, const dirent64* entry)
{
  if (entry->d_type != DT_UNKNOWN)
    return entry->d_type == DT_DIR;
  struct stat64 st;
  return fstatat64(descriptor, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Names live in 1 MiB blocks that every directory reuses from the start: one
// bump of an offset per member, no frees, and the blocks stay for the next
// directory of a recursive run.
constexpr size_t block_capacity = size_t{1} << 20;
std::vector<char*> arena_blocks;
size_t arena_block = 0;
size_t arena_used = 0;

void arena_reset()
{
  arena_block = 0;
  arena_used = 0;
}

void arena_release()
{
  for (char* block : arena_blocks)
    std::free(block);
  arena_blocks.clear();
}

char* arena_take(size_t length, size_t alignment)
{
  size_t start = (arena_used + alignment - 1) & ~(alignment - 1);
  if (arena_blocks.empty() || start + length > block_capacity) {
    if (!arena_blocks.empty())
      ++arena_block;
    if (arena_block == arena_blocks.size()) {
      char* block = static_cast<char*>(std::malloc(block_capacity));
      if (block == nullptr)
        die("memory exhausted");
      arena_blocks.push_back(block);
    }
    start = 0;
  }
  arena_used = start + length;
  return arena_blocks[arena_block] + start;
}

struct run_options {
  bool long_lines = false;
  bool all = false;
  bool recursive = false;
  bool collate = false;
  bool owner_names = false;
};

int exit_status = 0;

void report(const char* what, const char* name)
{
  std::fprintf(stderr, "tarv_floor: %s %s: %s\n", what, name, std::strerror(errno));
  exit_status = 1;
}

bool is_dot_or_dot_dot(const char* name)
{
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads the members of path into names (pointers into the arena), each with
// its status when long lines need it. Returns false when path cannot be read.
bool read_members(const std::string& path, const run_options& options,
                  std::vector<const char*>& names)
{
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) {
    report("cannot open directory", path.c_str());
    return false;
  }
  int descriptor = dirfd(directory);
  names.clear();
  arena_reset();
  errno = 0;
  while (const dirent64* entry = readdir64(directory)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && !options.all)
      continue;
    size_t size = std::strlen(name) + 1;
    char* copy;
    if (options.long_lines) {
      char* record = arena_take(sizeof(member_status) + size, alignof(member_status));
      auto* status = reinterpret_cast<member_status*>(record);
      struct stat64 st;
      if (fstatat64(descriptor, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report("cannot access", name);
        std::memset(&st, 0, sizeof st);
      }
      *status = {static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec,
                 static_cast<uint64_t>(st.st_blocks), st.st_mode,
                 static_cast<uint32_t>(st.st_nlink), st.st_uid, st.st_gid};
      copy = record + sizeof(member_status);
    } else if (options.recursive) {
      char* record = arena_take(1 + size, 1);
      record[0] = names_directory(descriptor, entry) ? 1 : 0;
      copy = record + 1;
    } else {
      copy = arena_take(size, 1);
    }
    std::memcpy(copy, name, size);
    names.push_back(copy);
    errno = 0;
  }
  if (errno != 0)
    report("reading directory", path.c_str());
  closedir(directory);
  return true;
}

void print_members(const std::vector<const char*>& names, const run_options& options)
{
  for (const char* name : names) {
    if (options.long_lines) {
      const member_status* status = status_of(name);
      put_number(status->mode, 8);
      put_number(status->nlink);
      if (options.owner_names) {
        put_id_name(user_names, status->uid, name_of_user);
        put_id_name(group_names, status->gid, name_of_group);
      } else {
        put_number(status->uid);
        put_number(status->gid);
      }
      put_number(status->size);
      put_signed(options.owner_names ? local_seconds(status->mtime) : status->mtime);
    }
    put_bytes(name, std::strlen(name));
    put_char('\n');
  }
}

void print_total(const std::vector<const char*>& names)
{
  uint64_t blocks = 0;
  for (const char* name : names)
    blocks += status_of(name)->blocks;
  put_bytes("total ", 6);
  put_number((blocks + 1) / 2);
  output_buffer[output_used - 1] = '\n';
}

std::string join(const std::string& directory, const char* name)
{
  std::string path = directory;
  if (path.empty() || path.back() != '/')
    path += '/';
  return path += name;
}

// Lists top, and with -R every directory below it: a stack of pending paths,
// each directory's subdirectories pushed in reverse sort order so that the
// first one in order is listed next.
void list_tree(const std::string& top, const run_options& options)
{
  std::vector<const char*> names;
  std::vector<std::string> pending{top};
  bool first = true;
  while (!pending.empty()) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    if (!read_members(path, options, names))
      continue;
    if (options.collate)
      std::sort(names.begin(), names.end(),
                [](const char* a, const char* b) { return std::strcoll(a, b) < 0; });
    else
      std::sort(names.begin(), names.end(),
                [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    if (options.recursive) {
      if (!first)
        put_char('\n');
      put_bytes(path.data(), path.size());
      put_bytes(":\n", 2);
      if (options.long_lines)
        print_total(names);
    }
    first = false;
    print_members(names, options);
    if (!options.recursive)
      continue;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      if (is_directory(*it, options.long_lines) && !is_dot_or_dot_dot(*it))
        pending.push_back(join(path, *it));
  }
}

[[noreturn]] void usage()
{
  std::fputs("usage: tarv_floor [-l [-o]] [-a] [-R] [-c] DIR  (-o needs -l)\n", stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
  std::setlocale(LC_ALL, "");
  run_options options;
  int option;
  while ((option = getopt(argc, argv, "laRco")) != -1) {
    switch (option) {
      case 'c':
        options.collate = true;
        break;
      case 'l': options.long_lines = true; break;
      case 'a': options.all = true; break;
      case 'R': options.recursive = true; break;
      case 'o': options.owner_names = true; break;
      default: usage();
    }
  }
  if (optind + 1 != argc || (options.owner_names && !options.long_lines))
    usage();
  list_tree(argv[optind], options);
  arena_release();
  flush_output();
  return exit_status;
}
