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
// Which members are looked up: what the listing shows needs, and under
// recursion the directories and the members of no given type, or every
// member of a directory that cannot be searched.
TEST(EntryNeedsLookup, OnlyWhatTheListingAndTheRecursionNeed) {
  listing_settings saved = settings;
  bool saved_searchable = table.members_searchable;
  enum needs { names = 0, status = 1, kind = 2 };
  struct row {
    int needs;
    bool recursive;
    bool searchable;
    file_kind member;
    bool looked_up;
  };
  const row rows[] = {
      {names, false, true, kind_regular, false},
      {names, false, true, kind_directory, false},
      {names, false, true, kind_unknown, false},
      {names, false, false, kind_regular, false},
      {status, false, true, kind_fifo, true},
      {kind, false, true, kind_regular, true},
      {kind, false, true, kind_symlink, true},
      {kind, false, true, kind_unknown, true},
      {kind, false, true, kind_directory, false},
      {kind, false, true, kind_socket, false},
      {names, true, true, kind_regular, false},
      {names, true, true, kind_symlink, false},
      {names, true, true, kind_fifo, false},
      {names, true, true, kind_directory, true},
      {names, true, true, kind_unknown, true},
      {names, true, false, kind_regular, true},
      {names, true, false, kind_socket, true},
      {kind, true, true, kind_directory, true},
      {kind, true, true, kind_char_device, false},
      {kind, true, true, kind_regular, true},
  };
  for (const row& r : rows) {
    settings.need_status = r.needs == status;
    settings.need_kind = r.needs == kind;
    settings.recursive = r.recursive;
    table.members_searchable = r.searchable;
    EXPECT_EQ(entry_needs_lookup(r.member, false), r.looked_up)
        << "needs " << r.needs << " recursive " << r.recursive << " searchable " << r.searchable
        << " kind " << int(r.member);
    EXPECT_TRUE(entry_needs_lookup(r.member, true)) << "operands are always looked up";
  }
  settings = saved;
  table.members_searchable = saved_searchable;
}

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

// A status whose every field differs from the others and from 0.
file_status full_status(uint32_t mode) {
  file_status status{};
  status.mode = mode;
  status.nlink = 2;
  status.uid = 3;
  status.gid = 4;
  status.blocks = 5;
  status.size = 6;
  status.ino = 7;
  status.time = 8;
  status.device = 9;
  return status;
}

// Stores and reads back one entry with the given fields kept.
class StoredEntry : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = settings; }
  void TearDown() override {
    settings = saved_;
    clear_entries();
  }
  listing_settings saved_;
};

TEST_F(StoredEntry, EveryFieldComesBack) {
  file_status status = full_status(S_IFLNK | 0777);
  file_entry entry = make_entry({"name", kind_symlink, &status, "target", S_IFDIR | 0755, target_found});
  EXPECT_STREQ(entry.name, "name");
  EXPECT_EQ(entry_kind(entry), kind_symlink);
  EXPECT_STREQ(entry_link_target(entry), "target");
  EXPECT_EQ(entry_target_mode(entry), static_cast<uint32_t>(S_IFDIR | 0755));
  EXPECT_EQ(entry_target_ok(entry), target_found);
  EXPECT_EQ(entry_mode(entry), static_cast<uint32_t>(S_IFLNK | 0777));
  file_status back = entry_status(entry);
  EXPECT_EQ(back.nlink, 2u);
  EXPECT_EQ(back.uid, 3u);
  EXPECT_EQ(back.gid, 4u);
  EXPECT_EQ(back.blocks, 5u);
  EXPECT_EQ(back.size, 6);
  EXPECT_EQ(back.ino, 7u);
  EXPECT_EQ(back.time, 8);
  EXPECT_EQ(back.device, 9u) << "kept with every field";
}

TEST_F(StoredEntry, OnlyTheKeptPartsComeBack) {
  struct {
    int fields;
    file_kind kind;
    uint32_t mode;
    file_status expected;
  } cases[] = {
      {0, kind_regular, S_IFREG | 0755, {}},
      {field_time, kind_regular, S_IFREG | 0644, {}},
      {field_size | field_inode, kind_regular, S_IFREG | 0600, {}},
      {field_links_and_owners | field_blocks, kind_regular, S_IFREG | 0640, {}},
      {0, kind_directory, S_IFDIR | 0755, {}},  // a directory keeps its identity
  };
  for (auto& c : cases) {
    file_status status = full_status(c.mode);
    c.expected.mode = c.mode;
    if (c.fields & field_links_and_owners) {
      c.expected.nlink = 2;
      c.expected.uid = 3;
      c.expected.gid = 4;
    }
    if (c.fields & field_blocks) c.expected.blocks = 5;
    if (c.fields & field_size) c.expected.size = 6;
    if ((c.fields & field_inode) || c.kind == kind_directory) c.expected.ino = 7;
    if (c.fields & field_time) c.expected.time = 8;
    if (c.kind == kind_directory) c.expected.device = 9;
    settings.kept_status_fields = c.fields;
    for (const char* link_target : {static_cast<const char*>(nullptr), "t"}) {
      file_entry entry = make_entry({"n", c.kind, &status, link_target, 0, target_lost});
      file_status back = entry_status(entry);
      EXPECT_EQ(memcmp(&back, &c.expected, sizeof back), 0) << c.fields;
      EXPECT_EQ(entry_mode(entry), c.mode) << c.fields;
      EXPECT_EQ(entry_kind(entry), c.kind) << c.fields;
      EXPECT_EQ(entry_target_ok(entry), target_lost);
    }
  }
}

TEST_F(StoredEntry, WithoutStatusTheKindGivesTheMode) {
  file_entry entry = make_entry({"fifo", kind_fifo, nullptr, nullptr, 0, target_lost});
  EXPECT_EQ(entry_mode(entry), static_cast<uint32_t>(S_IFIFO));
  file_status back = entry_status(entry);
  EXPECT_EQ(back.mode, static_cast<uint32_t>(S_IFIFO));
  EXPECT_EQ(back.size, 0);
  EXPECT_EQ(back.ino, 0u);
  EXPECT_EQ(back.device, 0u);
  EXPECT_EQ(entry_link_target(entry), nullptr);
  EXPECT_EQ(entry_target_mode(entry), 0u);
}

TEST_F(StoredEntry, ATargetExaminedLaterIsRecorded) {
  file_status status = full_status(S_IFLNK | 0777);
  file_entry entry = make_entry({"l", kind_symlink, &status, "t", 0, target_lost});
  take_link_target_status(&entry, nullptr);
  EXPECT_EQ(entry_target_ok(entry), target_lost);
  struct stat target {};
  target.st_mode = S_IFREG | 0644;
  take_link_target_status(&entry, &target);
  EXPECT_EQ(entry_target_ok(entry), target_found);
  EXPECT_EQ(entry_target_mode(entry), static_cast<uint32_t>(S_IFREG | 0644));
  EXPECT_EQ(entry_mode(entry), static_cast<uint32_t>(S_IFLNK | 0777));
  EXPECT_STREQ(entry_link_target(entry), "t");
  EXPECT_EQ(entry_status(entry).size, 6);
}

}  // namespace
