/*
 * Checks the long listing line piece by piece: mode text, link count, owner and group, size or
 * device numbers, time, name, link target and marks. Most tests take one plain sample entry,
 * change the fields or settings under test and compare the whole line, so a shift in any column
 * shows up. The line depends on global state, namely the settings, the block width, the cached
 * clock and the running output offset, which the fixture sets before each test. Several tests
 * plant a value in the cached clock and look at it afterwards to learn whether the real clock was
 * read.
 */
#include "output/long_line.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "driver/settings.h"
#include "entries/entry_table.h"
#include "tests/entries/sample_entry.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "support/stamp_cache.h"

namespace {

// Both short formats give 12 columns, as in "Nov  5  2023" and "Nov  5 16:13", so old and recent
// lines stay aligned. Slot 0 of the settings holds the format for old times and slot 1 the one for
// recent times.
constexpr const char* old_format = "%b %e  %Y";
constexpr const char* recent_format = "%b %e %H:%M";
constexpr const char* full_format = "%a %b %d %H:%M:%S %Y";

// 2024-05-06 07:08:09 UTC.
constexpr int64_t noon_ish = 1714979289;
// Half of an average Gregorian year: 365.2425 days are 31556952 seconds.
constexpr int64_t six_months = 15778476;

// A user id and a group id that name no one (on a usual system).
constexpr uint32_t unnamed_id = 3987654321u;

std::string mode_text(uint32_t mode) {
  char out[10];
  format_mode_bits(mode, out);
  // format_mode_bits fills ten characters and the text is taken by length, so no terminator is
  // needed.
  return std::string(out, sizeof out);
}

TEST(FormatModeBits, SpecialBitsShowInTheExecutePlace) {
  struct row {
    uint32_t mode;
    const char* text;
  };
  // A special bit shows in lower case when the execute bit under it is set too and in upper case
  // when it is not: 04755 gives rws, 04644 gives rwS. The sticky bit does the same with t and T in
  // the last place. Mode 0421 gives each class a different permission, so swapped classes would
  // show.
  const row rows[] = {
      {S_IFREG | 04755, "-rwsr-xr-x"}, {S_IFREG | 04644, "-rwSr--r--"},
      {S_IFREG | 02750, "-rwxr-s---"}, {S_IFREG | 02740, "-rwxr-S---"},
      {S_IFDIR | 01777, "drwxrwxrwt"}, {S_IFDIR | 01776, "drwxrwxrwT"},
      {S_IFLNK | 0777, "lrwxrwxrwx"},  {S_IFREG | 07000, "---S--S--T"},
      {S_IFREG | 07777, "-rwsrwsrwt"}, {S_IFREG | 0, "----------"},
      {S_IFREG | 0421, "-r---w---x"},
  };
  for (const row& r : rows) EXPECT_EQ(mode_text(r.mode), r.text) << std::oct << r.mode;
}

TEST(FormatModeBits, EveryFileTypeHasItsLetter) {
  struct row {
    uint32_t type;
    char letter;
  };
  // The last two values match no file type and so get the question mark.
  const row rows[] = {
      {S_IFBLK, 'b'}, {S_IFCHR, 'c'},  {S_IFDIR, 'd'}, {S_IFREG, '-'}, {S_IFIFO, 'p'},
      {S_IFLNK, 'l'}, {S_IFSOCK, 's'}, {0, '?'},       {0160000, '?'},
  };
  for (const row& r : rows)
    EXPECT_EQ(mode_text(r.type | 0640), std::string(1, r.letter) + "rw-r-----");
}

// Runs print_long_line with standard output sent to a temporary file and
// returns what it wrote.
std::string printed_line(const sample_entry& sample) {
  file_entry entry = sample.stored();
  // Text already waiting in stdio must go to the real output; flushed later, it would land in the
  // capture.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  FILE* capture = tmpfile();
  if (saved < 0 || !capture) {
    ADD_FAILURE() << "cannot capture standard output";
    return "";
  }
  dup2(fileno(capture), STDOUT_FILENO);
  print_long_line(&entry);
  // print_long_line leaves its text in the writer's buffer, so it has to be flushed while the
  // descriptor still points at the temporary file. After the restore it would go to the real
  // output.
  flush_stdout_writer();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  // The line was written through a duplicate descriptor that shares the file position, so reading
  // must first go back to the start.
  rewind(capture);
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, capture)) > 0) text.append(chunk, got);
  fclose(capture);
  return text;
}

class LongLine : public ::testing::Test {
 protected:
  // The zone is fixed to UTC because the expected times are written in it. The old settings are
  // saved before they are replaced, and the cached clock is set one hour after the sample's time,
  // so an unchanged sample counts as recent and does not cause a clock read.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    forget_stamps();
    saved_settings_ = settings;
    settings = listing_settings{};
    settings.layout = layout_long;
    settings.listing_block_size = 1024;
    settings.stamp_formats[0] = old_format;
    settings.stamp_formats[1] = recent_format;
    settings.name_quoting = &global_quote_options;
    settings.header_quoting = &global_quote_options;
    table.block_width = 4;
    cached_now = {noon_ish + 3600, 0};
    output_offset = 0;
  }
  void TearDown() override {
    settings = saved_settings_;
    clear_entries();
  }

  // A regular file of root's, 0644, one link, 1234 bytes, modified an hour
  // before the cached now.
  static sample_entry regular(const char* name = "f") {
    sample_entry entry;
    entry.name = name;
    entry.status.mode = S_IFREG | 0644;
    entry.status.nlink = 1;
    entry.status.size = 1234;
    entry.status.blocks = 8;
    entry.status.ino = 42;
    entry.status.time = noon_ish;
    entry.kind = kind_regular;
    return entry;
  }

  listing_settings saved_settings_;
};

TEST_F(LongLine, RegularFileWithEveryDefaultColumn) {
  sample_entry entry = regular();
  // After the ten mode characters come two spaces, the link count in 3 places, owner and group
  // left-aligned in 8 each, the size right-aligned in 8, and the time. The name starts at column
  // 56, and no newline is written.
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 root     root         1234 May  6 07:08 f");
}

TEST_F(LongLine, SixMonthBoundary) {
  const int64_t now = noon_ish;
  struct row {
    int64_t when;
    int32_t now_nanoseconds;
    const char* time_text;
  };
  const row rows[] = {
      {now - six_months, 0, "Nov  5 16:13"},      // exactly six months: recent
      {now - six_months - 1, 0, "Nov  5  2023"},  // one second older: old
      {now, 0, "May  6 07:08"},                   // this very second: recent
      {now - 1, 0, "May  6 07:08"},
  };
  for (const row& r : rows) {
    // The cached clock equals or follows every time in the table, so the boundary is measured
    // against this exact second and not against the real clock.
    cached_now = {now, r.now_nanoseconds};
    sample_entry entry = regular();
    entry.status.time = r.when;
    EXPECT_EQ(printed_line(entry),
              std::string("-rw-r--r--    1 root     root         1234 ") + r.time_text + " f")
        << r.when;
    EXPECT_EQ(cached_now.seconds, now) << "the clock is read only for times beyond the cache";
  }
}

TEST_F(LongLine, TimeBeyondTheCacheReadsTheClockAgain) {
  cached_now = {noon_ish, 0};
  sample_entry entry = regular();
  entry.status.time = noon_ish + 1;
  printed_line(entry);
  // The real clock is later than this 2024 time, so a greater value proves that the cache was
  // replaced.
  EXPECT_GT(cached_now.seconds, noon_ish);
  EXPECT_GE(cached_now.nanoseconds, 0);
}

TEST_F(LongLine, UnreadClockIsReadAtTheFirstLine) {
  // No clock value has been read yet, which the smallest second and a negative nanosecond count
  // stand for. The entry's time works out at -4611686018 seconds, around the year 1823; a time
  // without a calendar form would not read the clock at all.
  cached_now = {INT64_MIN, -1};
  sample_entry entry = regular();
  entry.status.time = INT64_MIN / 2 / 1000000000;  // long ago, yet a calendar time
  printed_line(entry);
  EXPECT_GE(cached_now.seconds, static_cast<int64_t>(time(nullptr)) - 5);
}

TEST_F(LongLine, FutureTimeIsOld) {
  // Only a time beyond the cache reads the clock; one second past the clock
  // itself is still the future and shows its year.
  int64_t future = static_cast<int64_t>(time(nullptr)) + 2;
  // The cache lies one second before the entry, which forces a clock read. The two-second lead
  // leaves room for the clock to tick during the test while the entry still lies ahead of it.
  cached_now = {future - 1, 0};
  sample_entry entry = regular();
  entry.status.time = future;
  char expected[64];
  time_t seconds = static_cast<time_t>(future);
  strftime(expected, sizeof expected, old_format, gmtime(&seconds));
  EXPECT_EQ(printed_line(entry),
            std::string("-rw-r--r--    1 root     root         1234 ") + expected + " f");
  EXPECT_LT(cached_now.seconds, future);
}

TEST_F(LongLine, SameSecondWithUnreadNanosecondsRefreshes) {
  // The seconds are equal, so the nanoseconds decide: -1 is earlier than any real fraction, and
  // the entry therefore counts as beyond the cache.
  cached_now = {noon_ish, -1};
  sample_entry entry = regular();
  printed_line(entry);
  EXPECT_GT(cached_now.seconds, noon_ish);
}

TEST_F(LongLine, FullTimeShowsDateAndTimeForRecentAndOld) {
  settings.stamp_formats[0] = full_format;
  settings.stamp_formats[1] = full_format;
  sample_entry entry = regular();
  const std::string head = "-rw-r--r--    1 root     root         1234 ";
  EXPECT_EQ(printed_line(entry), head + "Mon May 06 07:08:09 2024 f");
  entry.status.time = 0;
  EXPECT_EQ(printed_line(entry), head + "Thu Jan 01 00:00:00 1970 f");
}

TEST_F(LongLine, LongTimeTextGrowsTheLine) {
  std::string format(1000, 'x');
  format += "%Y";
  // The setting borrows the string's storage, so format must stay unchanged while lines are
  // printed; TearDown puts the saved settings back.
  settings.stamp_formats[1] = format.c_str();
  sample_entry entry = regular();
  EXPECT_EQ(printed_line(entry),
            "-rw-r--r--    1 root     root         1234 " + std::string(1000, 'x') + "2024 f");
  settings.stamp_formats[1] = "";
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 root     root         1234  f");
}

TEST_F(LongLine, DeviceNumbersInTheSizePlace) {
  struct row {
    uint32_t type;
    unsigned major_number;
    unsigned minor_number;
    const char* text;
  };
  // The major number takes 3 places, then a comma and a space, then the minor number in 3 places:
  // together the 8 of the size column, so the time does not move.
  const row rows[] = {
      {S_IFCHR, 5, 1, "crw-r--r--    1 root     root       5,   1 May  6 07:08 d"},
      {S_IFBLK, 259, 0, "brw-r--r--    1 root     root     259,   0 May  6 07:08 d"},
      {S_IFCHR, 136, 300, "crw-r--r--    1 root     root     136, 300 May  6 07:08 d"},
  };
  for (const row& r : rows) {
    sample_entry entry = regular("d");
    entry.status.mode = r.type | 0644;
    entry.status.rdev = makedev(r.major_number, r.minor_number);
    entry.kind = r.type == S_IFCHR ? kind_char_device : kind_block_device;
    EXPECT_EQ(printed_line(entry), r.text);
  }
}

TEST_F(LongLine, OwnerAndGroupNamesAndNumbers) {
  sample_entry entry = regular();
  entry.status.uid = unnamed_id;
  // An id without a name is printed as an unsigned number. It has ten digits, overflows its 8
  // places uncut and pushes the rest of the line right; read as a signed 32-bit value it would be
  // negative.
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 3987654321 root         1234 May  6 07:08 f");
  entry.status.uid = 0;
  entry.status.gid = unnamed_id;
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 root     3987654321     1234 May  6 07:08 f");
  entry.status.uid = 12;
  entry.status.gid = 7;
  settings.ids_as_numbers = true;
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 12       7            1234 May  6 07:08 f");
  settings.omit_group = true;
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 12           1234 May  6 07:08 f");
  settings.ids_as_numbers = false;
  entry.status.uid = 0;
  settings.owner_width = 12;
  // The group column is still left out here, so root is padded to 12 and the size follows after
  // one space.
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 root             1234 May  6 07:08 f");
}

TEST_F(LongLine, LongOwnerNameIsCutToTheWidth) {
  // The first user of the database whose name is longer than the default
  // width of 8.
  const passwd* found = nullptr;
  setpwent();
  while (const passwd* user = getpwent()) {
    if (strlen(user->pw_name) > 8) {
      found = user;
      break;
    }
  }
  if (!found) {
    endpwent();
    GTEST_SKIP() << "no user name longer than 8 bytes";
  }
  // Name and id are copied before endpwent, because the record belongs to the user database
  // functions and may be overwritten or released by later calls.
  std::string name = found->pw_name;
  uint32_t uid = found->pw_uid;
  endpwent();
  sample_entry entry = regular();
  entry.status.uid = uid;
  EXPECT_EQ(printed_line(entry),
            "-rw-r--r--    1 " + name.substr(0, 8) + " root         1234 May  6 07:08 f");
  // Two places more than the name give two spaces of padding and one separator, hence the three
  // spaces below.
  settings.owner_width = static_cast<int>(name.size()) + 2;
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 " + name + "   root         1234 May  6 07:08 f");
}

TEST_F(LongLine, VeryLongOwnerWidthGrowsTheLine) {
  settings.owner_width = 600;
  sample_entry entry = regular();
  EXPECT_EQ(printed_line(entry),
            "-rw-r--r--    1 root" + std::string(597, ' ') + "root         1234 May  6 07:08 f");
}

TEST_F(LongLine, InodeAndBlockColumns) {
  settings.show_inode = true;
  settings.show_blocks = true;
  sample_entry entry = regular();
  // The inode number takes 7 places and the blocks take table.block_width, each followed by a
  // space. The sample's 8 units of 512 bytes make 4 blocks of 1024, and 8 once the block size is
  // 512.
  EXPECT_EQ(printed_line(entry),
            "     42    4 -rw-r--r--    1 root     root         1234 May  6 07:08 f");
  table.block_width = 6;
  settings.listing_block_size = 512;
  EXPECT_EQ(printed_line(entry),
            "     42      8 -rw-r--r--    1 root     root         1234 May  6 07:08 f");
}

TEST_F(LongLine, OnlyFilesAndDirectoriesHaveBlocks) {
  settings.show_blocks = true;
  struct row {
    uint32_t type;
    file_kind kind;
    char letter;
  };
  const row rows[] = {
      {S_IFLNK, kind_symlink, 'l'},      {S_IFIFO, kind_fifo, 'p'},
      {S_IFSOCK, kind_socket, 's'},      {S_IFCHR, kind_char_device, 'c'},
      {S_IFBLK, kind_block_device, 'b'}, {S_IFDIR, kind_directory, 'd'},
  };
  for (const row& r : rows) {
    sample_entry entry = regular("x");
    entry.status.mode = r.type | 0644;
    entry.kind = r.kind;
    std::string line = printed_line(entry);
    // All samples carry the same 8 units, so the zeros come from the file type and not from the
    // data.
    std::string expected_blocks = r.type == S_IFDIR ? "   4 " : "   0 ";
    EXPECT_EQ(line.substr(0, 6), expected_blocks + r.letter) << line;
  }
}

TEST_F(LongLine, HumanReadableSizesAndBlocks) {
  settings.show_blocks = true;
  // A negative block size asks for human-readable numbers in steps of 1024. Both columns then show
  // 1.5k, from 1536 bytes and from 3 units of 512 bytes.
  settings.listing_block_size = -1024;
  sample_entry entry = regular();
  entry.status.size = 1536;
  entry.status.blocks = 3;
  EXPECT_EQ(printed_line(entry), "1.5k -rw-r--r--    1 root     root         1.5k May  6 07:08 f");
}

TEST_F(LongLine, SizeStaysInBytesWhateverTheBlockSize) {
  settings.listing_block_size = 1024 * 1024;
  sample_entry entry = regular();
  entry.status.size = 5000000;
  EXPECT_EQ(printed_line(entry), "-rw-r--r--    1 root     root      5000000 May  6 07:08 f");
}

// Numbers at every change of their digit count, 0 included: right-aligned
// in their columns (owner and group numbers left-aligned), which a longer
// number overflows.
TEST_F(LongLine, NumbersOfEveryLength) {
  settings.show_inode = true;
  settings.ids_as_numbers = true;
  int64_t size = 1;  // 10 to the power of digits - 1
  // The power is raised after digits has been counted up and only up to 19, since 10 to the power
  // of 19 does not fit an int64_t.
  for (int digits = 1; digits <= 19; digits++, size = digits <= 19 ? size * 10 : size) {
    // For two digits this gives 9, 10 and 99, the values on both sides of each change of length.
    // With 19 digits the largest int64_t replaces size * 10 - 1, which would overflow.
    for (int64_t value : {size - 1, size, digits == 19 ? INT64_MAX : size * 10 - 1}) {
      sample_entry entry = regular();
      entry.status.size = value;
      entry.status.ino = static_cast<uint64_t>(value);
      // The remainders keep the ids and links within their 32-bit fields. Links reach five digits
      // and owners nine, so both also overflow their columns of 3 and 8.
      entry.status.nlink = static_cast<uint32_t>(value % 100000);
      entry.status.uid = static_cast<uint32_t>(value % 1000000000);
      entry.status.gid = static_cast<uint32_t>(value % 1000);
      std::string size_text = std::to_string(value);
      std::string links = std::to_string(value % 100000);
      std::string owner = std::to_string(value % 1000000000);
      std::string group = std::to_string(value % 1000);
      auto right = [](const std::string& text, size_t width) {
        // The size test comes first because width - text.size() would wrap round for a longer
        // text.
        return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
      };
      auto left = [](const std::string& text, size_t width) {
        return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
      };
      EXPECT_EQ(printed_line(entry), right(size_text, 7) + " -rw-r--r--  " + right(links, 3) +
                                         " " + left(owner, 8) + " " + left(group, 8) + " " +
                                         right(size_text, 8) + " May  6 07:08 f")
          << value;
    }
  }
}

TEST_F(LongLine, WideInodeAndSizeWidenOnlyTheirLine) {
  settings.show_inode = true;
  sample_entry wide = regular();
  wide.status.ino = 123456789012ull;
  wide.status.size = 1234567890123ll;
  EXPECT_EQ(printed_line(wide),
            "123456789012 -rw-r--r--    1 root     root     1234567890123 May  6 07:08 f");
  sample_entry narrow = regular();
  EXPECT_EQ(printed_line(narrow),
            "     42 -rw-r--r--    1 root     root         1234 May  6 07:08 f");
}

TEST_F(LongLine, LinkTargetAndMarks) {
  sample_entry link = regular("a");
  link.status.mode = S_IFLNK | 0777;
  link.status.size = 1;
  link.kind = kind_symlink;
  link.link_target = "b";
  link.target_mode = S_IFDIR | 0755;
  link.target_ok = target_found;
  const std::string head = "lrwxrwxrwx    1 root     root            1 May  6 07:08 ";
  EXPECT_EQ(printed_line(link), head + "a -> b");

  settings.marks = marks_classify;
  // In a long line the mark describes the target, here a directory, and stands after it; the
  // link's own name gets none. With a lost target there is no mode to mark.
  EXPECT_EQ(printed_line(link), head + "a -> b/");
  link.target_mode = 0;
  link.target_ok = target_lost;
  EXPECT_EQ(printed_line(link), head + "a -> b");
  link.link_target = nullptr;
  EXPECT_EQ(printed_line(link), head + "a");

  sample_entry directory = regular("d");
  directory.status.mode = S_IFDIR | 0755;
  directory.kind = kind_directory;
  EXPECT_EQ(printed_line(directory), "drwxr-xr-x    1 root     root         1234 May  6 07:08 d/");
  sample_entry program = regular("p");
  program.status.mode = S_IFREG | 0755;
  EXPECT_EQ(printed_line(program), "-rwxr-xr-x    1 root     root         1234 May  6 07:08 p*");
}

TEST_F(LongLine, ZotanLineStartsWithTwoSpacesAndCountsEverything) {
  settings.zotan_mode = true;
  sample_entry link = regular("a");
  link.status.mode = S_IFLNK | 0777;
  link.status.size = 1;
  link.kind = kind_symlink;
  link.link_target = "bb";
  output_offset = 100;
  std::string line = printed_line(link);
  EXPECT_EQ(line, "  lrwxrwxrwx    1 root     root            1 May  6 07:08 a -> bb");
  // The counter includes the two leading spaces: 2 + 56 columns before the name + 7 for the name
  // and target make 65, so it ends at 165. In the single-column layout the indent is gone and it
  // counts 63.
  EXPECT_EQ(output_offset, 100 + static_cast<int64_t>(line.size()));

  settings.layout = layout_single_column;
  output_offset = 0;
  line = printed_line(link);
  EXPECT_EQ(line, "lrwxrwxrwx    1 root     root            1 May  6 07:08 a -> bb");
  EXPECT_EQ(output_offset, static_cast<int64_t>(line.size()));
}

// The only test that meets times without a calendar form, so the width it
// computes first is the one it checks.
TEST_F(LongLine, TimesWithoutCalendarFormShowTheirSeconds) {
  settings.stamp_formats[0] = full_format;
  settings.stamp_formats[1] = full_format;
  // The width comes from the format for old times and is kept for the whole process, so the
  // 24-column format must be in place before this first call.
  EXPECT_EQ(fallback_time_width(), 24);
  settings.stamp_formats[0] = old_format;
  EXPECT_EQ(fallback_time_width(), 24) << "computed once";

  sample_entry entry = regular();
  const std::string head = "-rw-r--r--    1 root     root         1234 ";
  entry.status.time = INT64_MAX;
  // The seconds are right-aligned in those 24 places: 19 digits after 5 spaces.
  EXPECT_EQ(printed_line(entry), head + "     9223372036854775807 f");
  entry.status.time = INT64_MIN;
  EXPECT_EQ(printed_line(entry), head + "    -9223372036854775808 f");
  entry.status.time = -100000000000000000ll;
  EXPECT_EQ(printed_line(entry), head + "     -100000000000000000 f");
  // The first second of the year 2^31: the calendar has it, but its year
  // does not fit an int once 1900 is added; likewise the last second of the
  // year 2^31 + 1899, the last one the calendar has.
  entry.status.time = 67767976233532800;
  EXPECT_EQ(printed_line(entry), head + "       67767976233532800 f");
  entry.status.time = 67768036191676799;
  EXPECT_EQ(printed_line(entry), head + "       67768036191676799 f");
  // This has to come before the last case, whose calendar time lies far beyond the cached clock.
  EXPECT_EQ(cached_now.seconds, noon_ish + 3600) << "numbers never read the clock";
  // The last second of the year 2^31 - 1 still prints its year.
  entry.status.time = 67767976233532799;
  EXPECT_EQ(printed_line(entry), head + "Dec 31  2147483647 f");
}

}  // namespace
