#include "entries/entry_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "driver/settings.h"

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

// The entry keeps the one time the settings show, taken at lookup.
TEST(AddEntry, KeepsTheShownTime) {
  char directory[] = "/tmp/tarv-entry-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string path = std::string(directory) + "/f";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const timespec times[2] = {{1000, 0}, {2000, 0}};  // access, modification
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);

  listing_settings saved = settings;
  if (!table.entries) create_entry_table(4);
  const struct {
    time_stamp stamp;
    int64_t expected;
  } cases[] = {{stamp_modify, 2000}, {stamp_access, 1000}, {stamp_change, status.st_ctime}};
  for (const auto& c : cases) {
    settings.shown_time = c.stamp;
    clear_entries();
    add_entry(path.c_str(), kind_unknown, true, "");
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(entry_status(table.entries[0]).time, c.expected) << c.stamp;
  }
  clear_entries();
  settings = saved;
  unlink(path.c_str());
  rmdir(directory);
}

}  // namespace
