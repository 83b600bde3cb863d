#include "entries/entry_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"

namespace {

std::string joined(const char* parent, const char* name) {
  // join_entry_path writes into the caller's buffer, which must have room for both parts, a slash
  // and the terminator.
  char buffer[256];
  join_entry_path(buffer, parent, name);
  return buffer;
}

std::string resolved(const char* link_path, const char* link_text) {
  return resolve_link_path(link_path, link_text);
}

TEST(JoinEntryPath, JoinsWithOneSlash) {
  // A parent of exactly "." vanishes, while "./" is kept as written.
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
  // The ".." is not folded away: if d is itself a symbolic link, "d/../x" and "x" can be different
  // files.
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
      {names, true, true, kind_directory, false},
      {names, true, true, kind_unknown, true},
      {names, true, false, kind_regular, true},
      {names, true, false, kind_socket, true},
      {kind, true, true, kind_directory, false},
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

// The entry keeps the one time the settings show, taken at lookup.
TEST(AddEntry, KeepsTheShownTime) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char directory[] = "/tmp/tarv-entry-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string path = std::string(directory) + "/f";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Different values expose a mix-up of the stamps. The change time cannot be set this way, so it
  // is read back with stat once futimens has altered it.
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
    // add_entry picks the time when it runs, so the stamp must be set before each new lookup, and
    // clearing makes the new entry number 0.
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
  // Distinct values expose swapped fields, and none is 0 because a field that was not kept reads
  // back as 0.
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
  // No kept fields are chosen here: the test relies on the settings it starts with keeping them
  // all, which is why the fixture restores them. The link's mode and its target's mode differ, so
  // neither can pass for the other.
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
    // The mode is expected whatever the fields are; the rest starts at 0 and is filled in by part.
    // For field_size | field_inode that gives size 6 and inode 7, with owners, blocks, time and
    // device 0.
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
    // In these cases field_inode alone does not bring the device back; only a directory does, even
    // with no fields kept.
    if (c.kind == kind_directory) c.expected.device = 9;
    settings.kept_status_fields = c.fields;
    // Trying both shows that a link text does not disturb the status parts.
    for (const char* link_target : {static_cast<const char*>(nullptr), "t"}) {
      file_entry entry = make_entry({"n", c.kind, &status, link_target, 0, target_lost});
      file_status back = entry_status(entry);
      // Comparing whole structures also catches a field that came back though it was not kept.
      EXPECT_EQ(memcmp(&back, &c.expected, sizeof back), 0) << c.fields;
      EXPECT_EQ(entry_mode(entry), c.mode) << c.fields;
      EXPECT_EQ(entry_kind(entry), c.kind) << c.fields;
      EXPECT_EQ(entry_target_ok(entry), target_lost);
    }
  }
}

TEST_F(StoredEntry, WithoutStatusTheKindGivesTheMode) {
  // With no status, the file type bits come from the kind and the permission bits stay 0.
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
  // A null status means the target could not be examined, and leaves it lost.
  take_link_target_status(&entry, nullptr);
  EXPECT_EQ(entry_target_ok(entry), target_lost);
  struct stat target {};
  target.st_mode = S_IFREG | 0644;
  // The entry is updated in place, so the checks after this one make sure the link's own mode,
  // text and size are unchanged.
  take_link_target_status(&entry, &target);
  EXPECT_EQ(entry_target_ok(entry), target_found);
  EXPECT_EQ(entry_target_mode(entry), static_cast<uint32_t>(S_IFREG | 0644));
  EXPECT_EQ(entry_mode(entry), static_cast<uint32_t>(S_IFLNK | 0777));
  EXPECT_STREQ(entry_link_target(entry), "t");
  EXPECT_EQ(entry_status(entry).size, 6);
}

// A tree made for each test and removed after it: a file, a directory, a
// subdirectory, and links to each of the first two, up and out of the
// subdirectory, and to nothing.
class LinkEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    ASSERT_NE(mkdtemp(root_), nullptr);
    ASSERT_EQ(close(open(at("f").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
    for (const auto& [name, contents] : links_) ASSERT_EQ(symlink(contents, at(name).c_str()), 0);
    if (!table.entries) create_entry_table(4);
    clear_entries();
  }
  void TearDown() override {
    clear_entries();
    settings = saved_;
    for (const auto& link : links_) unlink(at(link.first).c_str());
    unlink(at("f").c_str());
    rmdir(at("d").c_str());
    rmdir(at("sub").c_str());
    rmdir(root_);
  }
  std::string at(const char* name) const { return std::string(root_) + "/" + name; }

  listing_settings saved_;
  char root_[32] = "/tmp/tarv-links-XXXXXX";
  const std::pair<const char*, const char*> links_[4] = {
      {"lf", "f"}, {"ld", "d"}, {"sub/up", "../d"}, {"dangling", "gone"}};
};

// An operand that is a link: with its contents and, in a short layout, its
// target's mode (a long listing without marks or colors does not examine
// it), or, linking to a directory in a short layout, as that directory,
// named by the path its contents reach unless -d is on. All are added to
// one table, so each keeps its own texts while the next ones are found.
TEST_F(LinkEntries, OperandsShowTheirTargets) {
  struct row {
    const char* operand;
    listing_layout layout;
    bool dirs_as_files;
    const char* shown_name;   // under the fixture's root, or the operand when null
    const char* link_target;  // likewise when it starts with '/'
    file_kind kind;
    uint32_t mode_type;  // of the status kept
    target_state target_ok;
    uint32_t target_type;  // kept beside a link target; 0 for a directory shown as itself
  };
  const row rows[] = {
      {"ld", layout_single_column, false, "/d", "/ld", kind_arg_directory, S_IFDIR, target_found,
       0},
      {"sub/up", layout_vertical, false, "/sub/../d", "/sub/up", kind_arg_directory, S_IFDIR,
       target_found, 0},
      {"ld", layout_single_column, true, nullptr, "d", kind_directory, S_IFDIR, target_found, 0},
      {"ld", layout_long, false, nullptr, "d", kind_symlink, S_IFLNK, target_lost, 0},
      {"lf", layout_single_column, false, nullptr, "f", kind_symlink, S_IFLNK, target_found,
       S_IFREG},
      {"sub/up", layout_long, false, nullptr, "../d", kind_symlink, S_IFLNK, target_lost, 0},
      {"dangling", layout_single_column, false, nullptr, "gone", kind_symlink, S_IFLNK, target_lost,
       0},
  };
  std::vector<std::string> operands;
  for (const row& r : rows) operands.push_back(at(r.operand));
  for (size_t i = 0; i < std::size(rows); i++) {
    settings.layout = rows[i].layout;
    settings.dirs_as_files = rows[i].dirs_as_files;
    add_entry(operands[i].c_str(), kind_unknown, true, "");
  }
  ASSERT_EQ(table.count, static_cast<int>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); i++) {
    const row& r = rows[i];
    const file_entry& entry = table.entries[i];
    auto under_root = [&](const char* text) {
      return text[0] == '/' ? std::string(root_) + text : std::string(text);
    };
    std::string expected_name = r.shown_name ? under_root(r.shown_name) : operands[i];
    EXPECT_EQ(entry.name, expected_name) << i;
    EXPECT_EQ(entry_link_target(entry), under_root(r.link_target)) << i;
    EXPECT_EQ(entry_kind(entry), r.kind) << i;
    EXPECT_EQ(entry_mode(entry) & S_IFMT, r.mode_type) << i;
    EXPECT_EQ(entry_target_ok(entry), r.target_ok) << i;
    EXPECT_EQ(entry_target_mode(entry) & S_IFMT, r.target_type) << i;
  }
}

// A member link whose target is examined (here for the marks of a long
// listing): added directly, it is examined at once, relative to its
// directory; added after a lookup made ahead, it is left to the caller,
// and the entry stays unexamined until the caller records it. A link to
// nothing is found lost either way, and an operand is always examined.
TEST_F(LinkEntries, ALookupMadeAheadLeavesAMemberLinksTargetToTheCaller) {
  settings.layout = layout_long;
  settings.marks = marks_classify;
  settings.need_status = true;
  int dir_fd = open(root_, O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  struct stat link_status;
  ASSERT_EQ(fstatat(dir_fd, "lf", &link_status, AT_SYMLINK_NOFOLLOW), 0);
  struct stat dangling_status;
  ASSERT_EQ(fstatat(dir_fd, "dangling", &dangling_status, AT_SYMLINK_NOFOLLOW), 0);
  std::string operand = at("lf");

  add_entry("lf", kind_symlink, false, root_, dir_fd);
  added_entry ahead =
      add_looked_up_entry("lf", kind_symlink, false, root_, dir_fd, {&link_status, 0});
  added_entry lost = add_looked_up_entry("dangling", kind_symlink, false, root_, dir_fd,
                                         {&dangling_status, 0});
  added_entry as_operand = add_looked_up_entry(operand.c_str(), kind_unknown, true, "", AT_FDCWD,
                                               {&link_status, 0});
  close(dir_fd);
  ASSERT_EQ(table.count, 4);
  EXPECT_EQ(entry_target_ok(table.entries[0]), target_found);
  EXPECT_EQ(entry_target_mode(table.entries[0]) & S_IFMT, static_cast<uint32_t>(S_IFREG));
  EXPECT_TRUE(ahead.target_left);
  EXPECT_EQ(entry_target_ok(table.entries[1]), target_lost);
  EXPECT_STREQ(entry_link_target(table.entries[1]), "f");
  EXPECT_TRUE(lost.target_left) << "whether it is found is the caller's to learn";
  EXPECT_FALSE(as_operand.target_left);
  EXPECT_EQ(entry_target_ok(table.entries[3]), target_found);
  EXPECT_EQ(entry_target_mode(table.entries[3]) & S_IFMT, static_cast<uint32_t>(S_IFREG));
  EXPECT_EQ(ahead.blocks, 0u) << "a link shows no blocks";
}

}  // namespace
