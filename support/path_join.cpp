/*
 * Copies the parent, settles the slash at the seam, then appends the name and its terminator.
 */
#include "support/path_join.h"

#include <cstring>

char* join_path_into(char* buffer, const char* parent, size_t parent_length, const char* name) {
  memcpy(buffer, parent, parent_length);
  char* end = buffer + parent_length;
  // Without this check, an empty parent would make the index below wrap around.
  if (parent_length > 0) {
    bool parent_slash = parent[parent_length - 1] == '/';
    bool name_slash = name[0] == '/';
    if (parent_slash && name_slash)
      name++;
    else if (!parent_slash && !name_slash)
      *end++ = '/';
  }
  strcpy(end, name);
  return buffer;
}
