#include "support/stamp_cache.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string recalled(int64_t seconds, const char* format) {
  size_t length = 0;
  const char* text = recall_stamp(seconds, format, &length);
  return text ? std::string(text, length) : std::string("(none)");
}

TEST(StampCache, RecallsBySecondAndFormatText) {
  keep_stamp(1000, "%H:%M", "00:16", 5);
  EXPECT_EQ(recalled(1000, "%H:%M"), "00:16");
  std::string same_text = "%H:%M";  // another pointer, the same format
  EXPECT_EQ(recalled(1000, same_text.c_str()), "00:16");
  EXPECT_EQ(recalled(1000, "%Y"), "(none)");
  EXPECT_EQ(recalled(1001, "%H:%M"), "(none)");
  EXPECT_EQ(recalled(-1000, "%H:%M"), "(none)");
  // One text per second: the same second in another format replaces it.
  keep_stamp(1000, "%Y", "1970", 4);
  EXPECT_EQ(recalled(1000, "%Y"), "1970");
  EXPECT_EQ(recalled(1000, "%H:%M"), "(none)");
}

TEST(StampCache, AThirdFormatForgetsTheOldestOne) {
  keep_stamp(2000, "%a", "Thu", 3);
  keep_stamp(2000, "%b", "Jan", 3);
  keep_stamp(2000, "%c", "whatever", 8);
  EXPECT_EQ(recalled(2000, "%c"), "whatever");
  EXPECT_EQ(recalled(2000, "%a"), "(none)");
}

TEST(StampCache, ASecondSharingAPlaceReplacesTheOlder) {
  // Keep many seconds; every one recalled gives back its own text.
  for (int64_t s = 0; s < 5000; s++) {
    std::string text = std::to_string(s);
    keep_stamp(s, "%s", text.c_str(), text.size());
  }
  int found = 0;
  for (int64_t s = 0; s < 5000; s++) {
    std::string text = recalled(s, "%s");
    if (text == "(none)") continue;
    EXPECT_EQ(text, std::to_string(s));
    found++;
  }
  EXPECT_GT(found, 0);
  EXPECT_LE(found, 512);
}

TEST(StampCache, TextsLongerThanTheRoomAreNotKept) {
  std::string longest(stamp_memo_text_room, 'x');
  std::string too_long(stamp_memo_text_room + 1, 'y');
  keep_stamp(3000, "%x", longest.c_str(), longest.size());
  EXPECT_EQ(recalled(3000, "%x"), longest);
  keep_stamp(3001, "%x", too_long.c_str(), too_long.size());
  EXPECT_EQ(recalled(3001, "%x"), "(none)");
}

}  // namespace
