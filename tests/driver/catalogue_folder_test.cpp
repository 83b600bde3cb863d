/*
 * Checks how catalogue_folder_for picks a folder for a program path: candidates are tried in order
 * relative to the folder that holds the binary, and the fallback is given when none of them is a
 * folder. The tests build a layout with make under root_, which SetUp creates and TearDown
 * removes, then ask found.
 */
#include "driver/catalogue_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

const char* const candidates[] = {"../share/locale", "locale", nullptr};
constexpr char fallback[] = "/configured/locale";

// A scratch folder holding the given paths (a trailing slash makes a
// folder, anything else an empty file), removed afterwards.
class CatalogueFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tarv-catalogue-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  // mkdir makes one level, so parents come first: "bin/" before "bin/locale/".
  void make(const std::string& relative) {
    std::string path = root_ + "/" + relative;
    if (path.back() == '/') {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    } else {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0) << path;
      close(fd);
    }
  }
  std::string found(const std::string& binary) const {
    return catalogue_folder_for((root_ + "/" + binary).c_str(), candidates, fallback);
  }
  std::string root_;
};

TEST_F(CatalogueFolder, InstalledLayoutComesFirst) {
  // Both candidates exist here, so their order decides.
  for (const char* path : {"bin/", "bin/locale/", "share/", "share/locale/"}) make(path);
  EXPECT_EQ(found("bin/tarv"), root_ + "/bin/../share/locale");
}

TEST_F(CatalogueFolder, BuildTreeLayoutNext) {
  make("build/");
  make("build/locale/");
  EXPECT_EQ(found("build/tarv"), root_ + "/build/locale");
}

TEST_F(CatalogueFolder, ConfiguredFolderLast) {
  for (const char* path : {"bin/", "bin/locale", "share/"}) make(path);
  // A file named like a catalogue folder is no folder.
  EXPECT_EQ(found("bin/tarv"), fallback);
  // Without a slash the name gives no folder to search from.
  EXPECT_EQ(catalogue_folder_for("tarv", candidates, fallback), fallback);
}

}  // namespace
