// The long layout's line for each kind of file, its time formats, owner
// and group columns, link targets and marks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The recent-time column of when, in UTC.
std::string recent_time_text(int64_t when) {
  time_t seconds = static_cast<time_t>(when);
  char text[64];
  // Formatting with gmtime matches the TZ=UTC that the harness gives each run. %e pads a one-digit
  // day with a space, so the text is 12 characters wide, like "Mar  4  2020".
  strftime(text, sizeof text, "%b %e %H:%M", gmtime(&seconds));
  return text;
}

TEST(LongLine, EveryFileTypeAndFormat) {
  fixture_tree tree;
  tree.file("a", 1234);
  // Mode 04755 sets the set-user-ID bit on top of owner execute, which the line shows as "rws";
  // the execute bits also earn the "*" mark under -F.
  tree.file("run", 5, fixture_tree::default_time, 04755);
  tree.dir("d");
  // A link's size is the length of its contents, so this one shows 1 and "missing" below shows 7,
  // whether or not the target exists.
  tree.symlink("d", "to_d");
  tree.symlink("missing", "dangling");
  tree.fifo("p");
  // An hour ago is recent enough to show a time of day, where the 2020 default shows a year. The
  // value is taken once so that the file and the expected text agree.
  int64_t recent = static_cast<int64_t>(time(nullptr)) - 3600;
  tree.file("new", 7, recent);
  // The text ends with a space, so the rows append the size directly, right-aligned in 8
  // characters: "    1234".
  const std::string ids = owner_and_group();
  check_runs(
      tree,
      {
          {{"-l", "a"}, "-rw-r--r--    1 " + ids + "    1234 Mar  4  2020 a\n", "", 0},
          {{"-ln", "a"},
           "-rw-r--r--    1 " + numeric_owner_and_group() + "    1234 Mar  4  2020 a\n",
           "",
           0},
          {{"-l", "--full-time", "a"},
           "-rw-r--r--    1 " + ids + "    1234 Wed Mar 04 00:00:00 2020 a\n",
           "",
           0},
          {{"-l", "run"}, "-rwsr-xr-x    1 " + ids + "       5 Mar  4  2020 run\n", "", 0},
          {{"-lF", "run"}, "-rwsr-xr-x    1 " + ids + "       5 Mar  4  2020 run*\n", "", 0},
          {{"-l", "to_d"}, "lrwxrwxrwx    1 " + ids + "       1 Mar  4  2020 to_d -> d\n", "", 0},
          {{"-lF", "to_d"}, "lrwxrwxrwx    1 " + ids + "       1 Mar  4  2020 to_d -> d/\n", "", 0},
          {{"-l", "dangling"},
           "lrwxrwxrwx    1 " + ids + "       7 Mar  4  2020 dangling -> missing\n",
           "",
           0},
          {{"-l", "p"}, "prw-r--r--    1 " + ids + "       0 Mar  4  2020 p\n", "", 0},
          {{"-ls", "p"}, "   0 prw-r--r--    1 " + ids + "       0 Mar  4  2020 p\n", "", 0},
          {{"-l", "new"},
           "-rw-r--r--    1 " + ids + "       7 " + recent_time_text(recent) + " new\n",
           "",
           0},
      });
}

// Times whose year does not fit an int once 1900 is added show their
// seconds. A tmpfs keeps such times; a file system that cannot makes the
// test skip.
TEST(LongLine, YearsBeyondAnIntShowTheirSeconds) {
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  fixture_tree tree("/dev/shm");
  // One second more begins the year 2147483648, which no longer fits an int, so a and b sit on
  // either side of the limit.
  const int64_t last_printable = 67767976233532799;  // Dec 31 23:59:59 of the year 2^31 - 1
  tree.file("a", 0, last_printable);
  tree.file("b", 0, last_printable + 1);
  struct stat kept;
  // The time is read back because a file system may store a different one without reporting an
  // error.
  if (stat(tree.path("b").c_str(), &kept) != 0 || kept.st_mtime != last_printable + 1)
    GTEST_SKIP() << "/dev/shm does not keep far-future times";
  const std::string ids = owner_and_group();
  check_runs(tree, {
                       {{"-l", "a", "b"},
                        "-rw-r--r--    1 " + ids + "       0 Dec 31  2147483647 a\n"
                        "-rw-r--r--    1 " + ids + "       0 67767976233532800 b\n",
                        "",
                        0},
                   });
}

TEST(LongLine, DeviceNumbers) {
  fixture_tree tree;
  // The first device that cannot be made ends the chain and skips the test.
  if (!tree.device("tty", false, 5, 1) || !tree.device("nvme", true, 259, 0) ||
      !tree.device("pts", false, 136, 300))
    GTEST_SKIP() << "creating devices needs root";
  const std::string ids = owner_and_group();
  // Rows come out sorted by name, not in argument order. Major and minor are each padded to 3 and
  // joined by ", ", filling the 8 characters of the size: "  5,   1". Minor 300 checks a number
  // above 255.
  check_runs(tree, {
                       {{"-l", "tty", "nvme", "pts"},
                        "brw-r--r--    1 " + ids +
                            "259,   0 Mar  4  2020 nvme\n"
                            "crw-r--r--    1 " +
                            ids +
                            "136, 300 Mar  4  2020 pts\n"
                            "crw-r--r--    1 " +
                            ids + "  5,   1 Mar  4  2020 tty\n",
                        "",
                        0},
                   });
}

}  // namespace
}  // namespace e2e
