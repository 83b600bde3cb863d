// The last component of a path, found without copying.
// The precondition check stays active in optimised builds as well.
#undef NDEBUG
#include "support/basename.h"

#include <cassert>

// One scan remembers where the last component starts and whether the path
// is slashes only, which is the one case where the answer is a slash.
const char* base_name(const char* path) {
  const char* component = path;
  bool only_slashes = true;
  const char* p = path;
  for (; *p; p++) {
    if (*p == '/')
      component = p + 1;
    else
      only_slashes = false;
  }
  if (*component == '\0' && only_slashes && p != path) return p - 1;
  assert(only_slashes || *component != '\0');
  return component;
}
