#include "entries/id_names.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "driver/settings.h"

// Counting wrappers around the system databases, so the tests can see how
// often each id is asked for (a lookup whose record did not fit the buffer
// given is asked again, and counted once; the C library's modules may ask
// again from inside, which is not counted). Two made-up users fail for want of
// descriptors: one for its first lookups, then it is found; one always.
static std::map<uid_t, int> user_lookups;
static std::map<gid_t, int> group_lookups;
constexpr uid_t found_later = 4000000001u;
constexpr uid_t never_found = 4000000002u;
constexpr int failures_before_found = 2;

static int depth = 0;

extern "C" int getpwuid_r(uid_t uid, passwd* record, char* buffer, size_t size, passwd** result) {
  int asked = depth == 0 ? ++user_lookups[uid] : 0;
  if (uid == never_found || (uid == found_later && asked <= failures_before_found)) {
    *result = nullptr;
    return EMFILE;
  }
  if (uid == found_later) {
    memset(record, 0, sizeof *record);
    snprintf(buffer, size, "later");
    record->pw_name = buffer;
    *result = record;
    return 0;
  }
  using lookup = int (*)(uid_t, passwd*, char*, size_t, passwd**);
  depth++;
  int error_number =
      reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getpwuid_r"))(uid, record, buffer, size, result);
  depth--;
  if (error_number == ERANGE && asked) user_lookups[uid]--;
  return error_number;
}

extern "C" int getgrgid_r(gid_t gid, group* record, char* buffer, size_t size, group** result) {
  bool counted = depth == 0;
  if (counted) group_lookups[gid]++;
  if (gid == never_found) {
    *result = nullptr;
    return ENFILE;
  }
  using lookup = int (*)(gid_t, group*, char*, size_t, group**);
  depth++;
  int error_number =
      reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getgrgid_r"))(gid, record, buffer, size, result);
  depth--;
  if (error_number == ERANGE && counted) group_lookups[gid]--;
  return error_number;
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

// A lookup that failed is no answer: it is reported at once (the entry
// then shows a number where the system may know a name), and the id is
// asked again at its next use, its name shown once it is found.
TEST(IdNames, FailedLookupsAreReportedAndAskedAgain) {
  exit_code = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < failures_before_found; i++) EXPECT_EQ(user_name_of(found_later), nullptr);
  EXPECT_STREQ(user_name_of(found_later), "later");
  EXPECT_STREQ(user_name_of(found_later), "later");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(user_lookups[found_later], failures_before_found + 1);
  EXPECT_NE(err.find(": cannot find the name of user 4000000001: Too many open files\n"),
            std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(exit_code, 1);
  exit_code = 0;
}

// An id whose lookups keep failing is reported once, with the system's
// text, and asked at most id_lookup_attempts times; it is then shown as
// its number.
TEST(IdNames, LookupsThatKeepFailingEndAfterTheirAttempts) {
  exit_code = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < id_lookup_attempts + 2; i++) {
    EXPECT_EQ(user_name_of(never_found), nullptr);
    EXPECT_EQ(group_name_of(never_found), nullptr);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(user_lookups[never_found], id_lookup_attempts);
  EXPECT_EQ(group_lookups[never_found], id_lookup_attempts);
  EXPECT_NE(err.find(": cannot find the name of user 4000000002: Too many open files\n"),
            std::string::npos) << err;
  EXPECT_NE(err.find(": cannot find the name of group 4000000002: Too many open files in system\n"),
            std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_EQ(exit_code, 1);
  exit_code = 0;
}

}  // namespace
