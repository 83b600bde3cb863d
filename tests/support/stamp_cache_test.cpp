#include "support/stamp_cache.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

// A counting wrapper around the C library's conversion to local time, so
// the tests can see how often the memo converts.
static int conversions = 0;

extern "C" tm* localtime_r(const time_t* seconds, tm* calendar) {
  conversions++;
  using convert = tm* (*)(const time_t*, tm*);
  return reinterpret_cast<convert>(dlsym(RTLD_NEXT, "localtime_r"))(seconds, calendar);
}

namespace {

std::string formatted(const tm& calendar, const char* format) {
  char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  size_t length = strftime(text, sizeof text, format, &calendar);
#pragma GCC diagnostic pop
  return std::string(text, length);
}

std::string recalled(int64_t when, const char* format, size_t room = 64) {
  char text[64];
  size_t length = recall_stamp(when, format, text, room);
  return length == SIZE_MAX ? std::string("(none)") : std::string(text, length);
}

// The zone of the process, for the memo too.
void use_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
  forget_stamps();
}

class StampCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    saved_zone_ = zone ? zone : "";
    had_zone_ = zone != nullptr;
  }
  void TearDown() override {
    if (had_zone_)
      setenv("TZ", saved_zone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    forget_stamps();
  }
  std::string saved_zone_;
  bool had_zone_ = false;
};

// Times spread over 60 years (many on the same dates, a few on the same
// seconds, some at zone changes and around midnight on the days of a
// change), in zones with and without summer time, a half-hour one, one
// with a custom rule and one that changes at midnight, in the listing's
// formats and others: the memo gives exactly what strftime gives for the
// local time.
TEST_F(StampCache, GivesWhatStrftimeGives) {
  const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                         "Asia/Kolkata", "XYZ-3XYT,J1/2,J1/5", "MID0MDT,M3.5.0/0,M10.5.0/0"};
  const char* formats[] = {"%b %e  %Y", "%b %e %H:%M", "%a %b %d %H:%M:%S %Y",
                           "%e. %b %H:%M", "%a %d.%m.%Y %H:%M:%S", "%F %H:%M:%S",
                           "%j %U %W %V %G %u %w %%", "%-d %_m %^a", "", "plain text"};
  // Midnight of 2024-03-31 in UTC, the night Berlin and the midnight zone
  // change; each day of the first days of that week is visited.
  const int64_t change_night = 1711843200;
  for (const char* zone : zones) {
    use_zone(zone);
    for (const char* format : formats) {
      uint64_t state = 12345;
      for (int i = 0; i < 600; i++) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        int64_t when = 1704067200 - 946080000 + static_cast<int64_t>((state >> 33) % 1892160000);
        if (i % 7 == 0) when = 1711846799 + i % 3;  // around a change in Berlin
        if (i % 5 == 0) when = 1704100000 + i;      // many on one day
        if (i % 11 == 0)                            // every hour around the change
          when = change_night + static_cast<int64_t>(state >> 40) % (4 * 86400) - 86400;
        time_t seconds = static_cast<time_t>(when);
        tm calendar;
        ASSERT_NE(localtime_r(&seconds, &calendar), nullptr);
        ASSERT_EQ(recalled(when, format), formatted(calendar, format))
            << zone << " " << when << " " << format;
      }
    }
  }
}

// A date met once costs the one conversion formatting it in full would
// (most dates of a small listing whose times spread over years); a date
// met again has its day checked and is covered whole, and its times cost
// no more conversions however many there are.
TEST_F(StampCache, ConvertsADateMetOnceOnceAndADayOfManyTimesAFewTimes) {
  use_zone("Europe/Berlin");
  const int64_t first_day = 1704100000;  // 2024-01-01 10:06:40 local time
  conversions = 0;
  for (int day = 0; day < 20; day++)
    EXPECT_NE(recalled(first_day + day * 86400 + day, "%b %e %H:%M"), "(none)") << day;
  EXPECT_EQ(conversions, 20) << "dates met once";

  struct many_times {
    int count;
    int conversions;
  };
  many_times days[] = {{10, 0}, {1000, 0}};
  for (many_times& day : days) {
    forget_stamps();
    conversions = 0;
    for (int i = 0; i < day.count; i++)
      EXPECT_NE(recalled(first_day + i * 7, "%b %e %H:%M"), "(none)") << i;
    day.conversions = conversions;
  }
  EXPECT_EQ(days[0].conversions, days[1].conversions) << "times of one day";
  EXPECT_LE(days[0].conversions, 3) << "times of one day";
}

// A day whose offset changes is met late in the day first, then early:
// the early hours, at the other offset, are not those of a whole day
// counted from a midnight at the late offset.
TEST_F(StampCache, GivesTheEarlyHoursOfADayWhoseOffsetChanges) {
  struct day_of_change {
    const char* zone;
    int64_t times[6];  // in the order met
  };
  const day_of_change days[] = {
      // 2024-10-27: 03:00 CEST becomes 02:00 CET (01:00 UTC).
      {"Europe/Berlin", {1730019600, 1730023200, 1729989000, 1729992600, 1729985400, 1729996200}},
      // 2024-03-31: 02:00 CET becomes 03:00 CEST (01:00 UTC).
      {"Europe/Berlin", {1711875600, 1711879200, 1711845000, 1711846799, 1711846800, 1711841400}},
      // 2024-11-03: 02:00 EDT becomes 01:00 EST (06:00 UTC).
      {"America/New_York", {1730649600, 1730653200, 1730608200, 1730611800, 1730615400, 1730604600}},
  };
  for (const day_of_change& day : days) {
    use_zone(day.zone);
    for (int64_t when : day.times) {
      time_t seconds = static_cast<time_t>(when);
      tm calendar;
      ASSERT_NE(localtime_r(&seconds, &calendar), nullptr);
      EXPECT_EQ(recalled(when, "%F %H:%M:%S"), formatted(calendar, "%F %H:%M:%S"))
          << day.zone << " " << when;
    }
  }
}

// A memo kept from another zone would give that zone's times.
TEST_F(StampCache, ForgetsTheDatesOfAnotherZone) {
  const int64_t when = 1714979289;  // 2024-05-06 07:08:09 UTC
  use_zone("UTC");
  EXPECT_EQ(recalled(when, "%b %e %H:%M"), "May  6 07:08");
  use_zone("Asia/Kolkata");
  EXPECT_EQ(recalled(when, "%b %e %H:%M"), "May  6 12:38");
}

// Times without a calendar form (their year overflows) are left to the
// caller, which shows them as numbers.
TEST_F(StampCache, LeavesTimesWithoutACalendarToTheCaller) {
  use_zone("UTC");
  for (int64_t when : {INT64_MAX, INT64_MIN, INT64_C(67768036191676800)}) {
    EXPECT_EQ(recalled(when, "%b %e  %Y"), "(none)") << when;
    tm calendar;
    EXPECT_FALSE(local_calendar(when, &calendar)) << when;
  }
  tm calendar;
  EXPECT_TRUE(local_calendar(0, &calendar));
  EXPECT_EQ(recalled(0, "%b %e  %Y"), "Jan  1  1970");
}

TEST_F(StampCache, LeavesOtherConversionsAndLongTextsToTheCaller) {
  use_zone("UTC");
  const int64_t when = 1714979289;  // 2024-05-06 07:08:09
  std::string too_long(60, 'x');
  for (const char* format : {"%s", "%c", "%X", "%I:%M %p", "%R", "%T", "%z", "%Z", "%-H:%M",
                             "%EY", "%Oe", "%k", "%", "%Y %", too_long.c_str()})
    EXPECT_EQ(recalled(when, format), "(none)") << format;
  EXPECT_EQ(recalled(when, "%b %e %H:%M", 12), "May  6 07:08") << "room for the text";
  EXPECT_EQ(recalled(when, "%b %e %H:%M", 11), "(none)") << "no room";
  EXPECT_EQ(recalled(when, "%b %e %H:%M", 7), "(none)") << "no room for the time";
  EXPECT_EQ(recalled(when, "%b %e %H:%M"), "May  6 07:08") << "still there";
}

// strftime's 0 means both "empty" and "did not fit"; format_calendar
// tells them apart.
TEST(FormatCalendar, TellsAnEmptyTextFromOneThatDidNotFit) {
  time_t seconds = 1714979289;  // 2024-05-06 07:08:09 UTC
  tm calendar;
  ASSERT_NE(gmtime_r(&seconds, &calendar), nullptr);
  struct {
    const char* format;
    size_t room;
    size_t expected;
  } cases[] = {{"", 1, 0},         {"%p", 8, 2},         {"%b %e %H:%M", 13, 12},
               {"%b %e %H:%M", 12, SIZE_MAX}, {"%Y", 0, SIZE_MAX}, {"%%", 1, SIZE_MAX}};
  for (const auto& c : cases) {
    char text[32];
    EXPECT_EQ(format_calendar(text, c.room, c.format, calendar), c.expected)
        << '"' << c.format << "\" in " << c.room;
  }
}

}  // namespace
