#include "support/path_join.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Only the first parent_length bytes of the parent are taken, so a caller
// can join a path's directory part without copying it first.
TEST(JoinPathInto, OneSlashWhereTheyMeet) {
  struct row {
    const char* parent;
    size_t parent_length;
    const char* name;
    const char* joined;
  };
  const row rows[] = {
      {"a", 1, "b", "a/b"},
      {"a/", 2, "b", "a/b"},
      {"a", 1, "/b", "a/b"},
      {"a/", 2, "/b", "a/b"},
      {"a//", 3, "/b", "a//b"},
      {"/", 1, "b", "/b"},
      {"", 0, "b", "b"},
      {"", 0, "/b", "/b"},
      {"a", 1, "", "a/"},
      {"d/sub/l", 6, "x", "d/sub/x"},
      {"d/sub/l", 5, "x", "d/sub/x"},
      {"/l", 1, "x", "/x"},
  };
  for (const row& r : rows) {
    char buffer[64];
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(join_path_into(buffer, r.parent, r.parent_length, r.name), buffer);
    EXPECT_STREQ(buffer, r.joined) << r.parent << " (" << r.parent_length << ") + " << r.name;
  }
}

}  // namespace
