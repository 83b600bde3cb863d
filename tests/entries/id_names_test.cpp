/*
 * Checks that each user or group id is looked up in the system databases once and then answered
 * from memory, even when it has no name. The getpwuid and getgrgid defined here take the place of
 * the C library's, count the id and pass the call on.
 */
#include "entries/id_names.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

// Counting wrappers around the system databases, so the tests can see how
// often each id is asked for.
static std::map<uid_t, int> user_lookups;
static std::map<gid_t, int> group_lookups;

extern "C" passwd* getpwuid(uid_t uid) {
  user_lookups[uid]++;
  // RTLD_NEXT finds the definition after this one; calling getpwuid by name would recurse without
  // end.
  auto* real = reinterpret_cast<passwd* (*)(uid_t)>(dlsym(RTLD_NEXT, "getpwuid"));
  return real(uid);
}

extern "C" group* getgrgid(gid_t gid) {
  group_lookups[gid]++;
  auto* real = reinterpret_cast<group* (*)(gid_t)>(dlsym(RTLD_NEXT, "getgrgid"));
  return real(gid);
}

namespace {

TEST(IdNames, EachIdIsAskedOnce) {
  const char* root = user_name_of(0);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root, "root");
  // This compares pointers: the second call must return the same stored string.
  EXPECT_EQ(user_name_of(0), root);
  EXPECT_EQ(user_lookups[0], 1);

  const char* root_group = group_name_of(0);
  ASSERT_NE(root_group, nullptr);
  EXPECT_STREQ(root_group, "root");
  EXPECT_EQ(group_name_of(0), root_group);
  EXPECT_EQ(group_lookups[0], 1);
}

TEST(IdNames, UnknownIdsAreCachedToo) {
  // The id must have no user or group on the machine running the test.
  const uint32_t unknown = 3999999999u;
  EXPECT_EQ(user_name_of(unknown), nullptr);
  EXPECT_EQ(user_name_of(unknown), nullptr);
  EXPECT_EQ(user_lookups[unknown], 1);
  EXPECT_EQ(group_name_of(unknown), nullptr);
  EXPECT_EQ(group_name_of(unknown), nullptr);
  EXPECT_EQ(group_lookups[unknown], 1);
}

}  // namespace
