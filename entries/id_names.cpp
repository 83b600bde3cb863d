#include "entries/id_names.h"

#include <grp.h>
#include <pwd.h>

#include "support/alloc.h"

namespace {

struct id_name {
  uint32_t id;
  char* name;  // null when the system knows no name for the id
  id_name* next;
};

id_name* owner_name_cache = nullptr;
id_name* group_name_cache = nullptr;

// A linear list suits the few distinct owners of a typical directory; a
// missing name is cached like a found one, so every id is asked once.
template <typename Lookup>
const char* cached_name(id_name** cache, uint32_t id, Lookup lookup) {
  for (id_name* node = *cache; node; node = node->next)
    if (node->id == id) return node->name;
  auto* node = static_cast<id_name*>(alloc_or_die(sizeof(id_name)));
  const char* found = lookup(id);
  node->id = id;
  node->name = found ? dup_or_die(found) : nullptr;
  node->next = *cache;
  *cache = node;
  return node->name;
}

}  // namespace

const char* user_name_of(uint32_t uid) {
  return cached_name(&owner_name_cache, uid, [](uint32_t id) -> const char* {
    const passwd* entry = getpwuid(id);
    return entry ? entry->pw_name : nullptr;
  });
}

const char* group_name_of(uint32_t gid) {
  return cached_name(&group_name_cache, gid, [](uint32_t id) -> const char* {
    const group* entry = getgrgid(id);
    return entry ? entry->gr_name : nullptr;
  });
}
