#include "entries/id_names.h"

#include <error.h>
#include <grp.h>
#include <pwd.h>
#include <cerrno>
#include <cstdlib>

#include "driver/settings.h"
#include "support/alloc.h"
#include "support/messages.h"

namespace {

struct id_name {
  uint32_t id;
  char* name;     // null when the system knows no name for the id
  bool settled;   // answered, or given up after failed lookups
  int failures;   // failed lookups in a row
  id_name* next;
};

id_name* owner_name_cache = nullptr;
id_name* group_name_cache = nullptr;

// The record buffer of the reentrant lookups, grown when a record does not
// fit; kept for the run.
char* record_buffer = nullptr;
size_t record_buffer_size = 0;
constexpr size_t largest_record_buffer = 1 << 20;

// The database's lookup of a record by id (getpwuid_r or getgrgid_r).
template <typename Record>
using database_lookup = int (*)(uint32_t id, Record* record, char* buffer, size_t size,
                                Record** result);

// Asks the database, growing the buffer while the record does not fit.
// Returns 0 with *name set to the record's name, or left null when the
// database holds no such id; else the error number.
template <typename Record>
int ask_database(uint32_t id, database_lookup<Record> lookup, char* Record::*name_field,
                 const char** name) {
  static Record space;
  for (;;) {
    if (record_buffer_size == 0) {
      record_buffer_size = 16 * 1024;
      record_buffer = static_cast<char*>(alloc_or_die(record_buffer_size));
    }
    Record* record = nullptr;
    int error_number = lookup(id, &space, record_buffer, record_buffer_size, &record);
    if (error_number == 0 && record) *name = record->*name_field;
    if (error_number != ERANGE || record_buffer_size >= largest_record_buffer) {
      // These mean that no entry has the id (the C library's own list).
      if (error_number == ENOENT || error_number == ESRCH || error_number == EBADF ||
          error_number == EPERM)
        return 0;
      return error_number;
    }
    record_buffer_size *= 2;
    free(record_buffer);
    record_buffer = static_cast<char*>(alloc_or_die(record_buffer_size));
  }
}

// A linear list suits the few distinct owners of a typical directory; a
// missing name is cached like a found one, so every id is asked once it
// has been answered. report tells of a failed lookup.
template <typename Record>
const char* cached_name(id_name** cache, uint32_t id, database_lookup<Record> lookup,
                        char* Record::*name_field, void (*report)(uint32_t id, int error_number)) {
  id_name* node = *cache;
  while (node && node->id != id) node = node->next;
  if (!node) {
    node = static_cast<id_name*>(alloc_or_die(sizeof(id_name)));
    *node = {id, nullptr, false, 0, *cache};
    *cache = node;
  }
  if (node->settled) return node->name;
  const char* found = nullptr;
  int error_number = ask_database(id, lookup, name_field, &found);
  if (error_number == 0) {
    node->name = found ? dup_or_die(found) : nullptr;
    node->settled = true;
    return node->name;
  }
  // The number shown in place of a name the system may know is reported,
  // once for the id.
  if (node->failures++ == 0) {
    report(id, error_number);
    exit_code = 1;
  }
  node->settled = node->failures == id_lookup_attempts;
  return nullptr;
}

void report_user(uint32_t id, int error_number) {
  error(0, error_number, _("cannot find the name of user %u"), id);
}

void report_group(uint32_t id, int error_number) {
  error(0, error_number, _("cannot find the name of group %u"), id);
}

}  // namespace

const char* user_name_of(uint32_t uid) {
  return cached_name<passwd>(&owner_name_cache, uid, getpwuid_r, &passwd::pw_name, report_user);
}

const char* group_name_of(uint32_t gid) {
  return cached_name<group>(&group_name_cache, gid, getgrgid_r, &group::gr_name, report_group);
}
