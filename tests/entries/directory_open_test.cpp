#include "entries/directory_open.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/directory.h"
#include "entries/entry_table.h"

namespace {

// A directory looked up as a member, queued for listing, and taken off the
// pending list again: the identity that its opening is checked against.
queued_identity queued_identity_of(const struct stat& looked_up) {
  clear_entries();
  add_looked_up_entry("d", kind_directory, false, "t", AT_FDCWD, {&looked_up, 0});
  split_out_directories("t", true);
  pending_directory* node = pop_pending_directory();
  queued_identity identity = node ? node->identity : queued_identity{};
  if (node) free_pending_directory(node);
  return identity;
}

class QueuedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    settings.need_status = true;
    if (!table.entries) create_entry_table(4);
  }
  void TearDown() override {
    clear_entries();
    settings = saved_;
  }
  listing_settings saved_;
};

// A run can meet more devices than any small numbering holds (bind mounts,
// subvolumes, overlay layers): a directory is still its own identity,
// however many devices came before it.
TEST_F(QueuedDirectory, IsRecognisedOnEveryDevice) {
  struct stat looked_up {};
  looked_up.st_mode = S_IFDIR | 0755;
  looked_up.st_ino = 42;
  int refused = 0;
  for (uint64_t device = 1; device <= 70000; device++) {
    looked_up.st_dev = 0x7700000000ULL + device;
    if (!is_queued_directory(looked_up, queued_identity_of(looked_up))) refused++;
  }
  EXPECT_EQ(refused, 0);
}

TEST_F(QueuedDirectory, AnotherDeviceOrInodeIsRefused) {
  struct stat looked_up {};
  looked_up.st_mode = S_IFDIR | 0755;
  looked_up.st_ino = 42;
  looked_up.st_dev = 0xFD00000001ULL;
  queued_identity identity = queued_identity_of(looked_up);
  EXPECT_TRUE(is_queued_directory(looked_up, identity));
  struct stat opened = looked_up;
  opened.st_dev = 0xFD00000002ULL;
  EXPECT_FALSE(is_queued_directory(opened, identity)) << "another device";
  opened.st_dev = (1ULL << 63) | looked_up.st_dev;
  EXPECT_FALSE(is_queued_directory(opened, identity)) << "differs only in the high bits";
  opened = looked_up;
  opened.st_ino = 43;
  EXPECT_FALSE(is_queued_directory(opened, identity)) << "another inode";
}

}  // namespace
