/*
 * Checks that base_name returns a pointer into its argument rather than a copy, and that a slash
 * after other characters ends the process on an assertion.
 */
#include "support/basename.h"

#include <gtest/gtest.h>

namespace {

struct base_case {
  const char* path;
  int offset;  // where the result starts inside path
};

TEST(BaseName, PointsIntoThePath) {
  // In a path of slashes alone the last slash is the result, so "///" gives 2.
  const base_case cases[] = {
      {"a/b", 2},  {"/a", 1},   {"a//b", 3}, {"a", 0},       {"/", 0},
      {"///", 2},  {"", 0},     {"/usr/lib/x.so", 9},      {"..", 0},
      {"d/..", 2}, {"./.a", 2},
  };
  for (const base_case& c : cases)
    EXPECT_EQ(base_name(c.path), c.path + c.offset) << "\"" << c.path << "\"";
}

TEST(BaseName, ResultTexts) {
  EXPECT_STREQ(base_name("a/b"), "b");
  EXPECT_STREQ(base_name("///"), "/");
  EXPECT_STREQ(base_name(""), "");
}

TEST(BaseNameDeathTest, TrailingSlashAfterOtherCharactersBreaksThePrecondition) {
  EXPECT_DEATH(base_name("a/"), "Assertion");
  EXPECT_DEATH(base_name("/a//"), "Assertion");
}

}  // namespace
