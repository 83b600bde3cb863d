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

// A run looks for catalogues only when one of the shipped languages, or a
// name whose language cannot be told, is among the languages gettext
// would look under: LANGUAGE's entries and the locales of the categories.
TEST(ShippedCatalogue, MayServeOnlyALanguageItHasOrCannotTell) {
  struct {
    const char* shipped;
    const char* language_list;
    const char* messages;
    const char* time;
    bool expected;
  } cases[] = {
      {"de", nullptr, "en_US.UTF-8", "en_US.UTF-8", false},
      {"de", nullptr, "de_DE.UTF-8", "en_US.UTF-8", true},
      {"de", nullptr, "en_US.UTF-8", "de_AT.utf8", true},
      {"de", nullptr, "de", "C", true},
      {"de", nullptr, "de@euro", "C", true},
      {"de", nullptr, "C", "POSIX", false},
      {"de", nullptr, "C.UTF-8", "POSIX", false},
      {"de", nullptr, "den_DK.UTF-8", "en_GB", false},
      {"de", nullptr, "german", "C", true},  // an alias: gettext decides
      {"de", nullptr, "x", "C", true},
      {"de", "fr:de", "en_US.UTF-8", "en_US.UTF-8", true},
      {"de", "fr:it_IT", "en_US.UTF-8", "en_US.UTF-8", false},
      {"de", "", "en_US.UTF-8", "en_US.UTF-8", false},
      {"de", "C", "en_US.UTF-8", "en_US.UTF-8", false},
      {"de", "deutsch", "en_US.UTF-8", "en_US.UTF-8", true},
      {"", nullptr, "de_DE.UTF-8", "de_DE.UTF-8", false},
      {"de pt_BR", nullptr, "pt_PT.UTF-8", "C", true},
      {"de pt_BR", nullptr, "es_ES.UTF-8", "C", false},
  };
  for (const auto& c : cases) {
    const char* const names[] = {c.messages, c.time, nullptr};
    EXPECT_EQ(shipped_catalogue_may_serve(c.shipped, c.language_list, names), c.expected)
        << '"' << c.shipped << "\" LANGUAGE=" << (c.language_list ? c.language_list : "(unset)")
        << " " << c.messages << " " << c.time;
  }
}

}  // namespace
