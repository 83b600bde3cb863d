#include "entries/entry_table.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string joined(const char* parent, const char* name) {
  char buffer[256];
  join_entry_path(buffer, parent, name);
  return buffer;
}

std::string resolved(const char* link_path, const char* link_text) {
  char* text = resolve_link_path(link_path, link_text);
  std::string result = text;
  free(text);
  return result;
}

TEST(JoinEntryPath, JoinsWithOneSlash) {
  EXPECT_EQ(joined(".", "x"), "x");
  EXPECT_EQ(joined("a", "x"), "a/x");
  EXPECT_EQ(joined("a/", "x"), "a/x");
  EXPECT_EQ(joined("/", "x"), "/x");
  EXPECT_EQ(joined("", "x"), "x");
  EXPECT_EQ(joined("./", "x"), "./x");
}

TEST(ResolveLinkPath, ResolvesFromTheLinksDirectory) {
  EXPECT_EQ(resolve_link_path("d/l", nullptr), nullptr);
  EXPECT_EQ(resolved("d/sub/l", "x"), "d/sub/x");
  EXPECT_EQ(resolved("d/l", "../x"), "d/../x");
  EXPECT_EQ(resolved("d/l", "/abs/x"), "/abs/x");
  EXPECT_EQ(resolved("l", "x"), "x");
  EXPECT_EQ(resolved("/l", "x"), "/x");
}

}  // namespace
