// User and group names by id, each asked of the system database once.
#pragma once
#include <cstdint>

// The cached name of the id, or null when the system knows none; the text
// belongs to the cache.
const char* user_name_of(uint32_t uid);
const char* group_name_of(uint32_t gid);
