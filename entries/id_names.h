// User and group names by id, each asked of the system database once it
// has answered.
#pragma once
#include <cstdint>

// The cached name of the id, or null when the system knows none or the
// lookup failed. A failed lookup (for want of descriptors or memory, say)
// is reported at once, for the id's first failure, and makes the run end
// with status 1; it is no answer: the id is asked again at its next uses,
// until it is answered or has failed id_lookup_attempts times. The text
// belongs to the cache.
const char* user_name_of(uint32_t uid);
const char* group_name_of(uint32_t gid);

inline constexpr int id_lookup_attempts = 3;
