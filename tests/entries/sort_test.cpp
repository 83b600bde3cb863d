#include "entries/sort.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/entry_table.h"
#include "tests/entries/sample_entry.h"

namespace {

struct sample {
  const char* name;
  int64_t size = 0;
  int64_t time = 0;
};

// Sorts the samples (in this order) by key and returns the names.
std::string sorted(const std::vector<sample>& samples, sort_order key, bool reverse = false,
                   time_stamp stamp = stamp_modify) {
  clear_entries();
  for (const sample& s : samples) {
    sample_entry entry;
    entry.name = s.name;
    entry.status.size = s.size;
    entry.status.time = s.time;
    table.entries[table.count++] = entry.stored();
  }
  settings.sort_key = key;
  settings.reverse_order = reverse;
  settings.shown_time = stamp;
  sort_entries();
  std::string names;
  for (int i = 0; i < table.count; i++) names.append(table.entries[i].name).append(" ");
  return names;
}

// count names of 1 to longest characters drawn from alphabet.
std::vector<std::string> random_names(std::mt19937& random, const std::string& alphabet, int count,
                                      int longest) {
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    std::string name;
    for (int length = 1 + static_cast<int>(random() % longest); length > 0; length--)
      name += alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  return names;
}

// Puts back the settings and the locale a case changes.
class SortTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setlocale(LC_ALL, "C");
    settings.sort_key = order_name;
    settings.shown_time = stamp_modify;
    settings.reverse_order = false;
    table.count = 0;
  }
};

// Every case runs in the C locale and in C.UTF-8.
class SortOrders : public SortTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
    if (!table.entries || table.capacity < 16) create_entry_table(16);
    table.count = 0;
  }
};

TEST_P(SortOrders, ByName) {
  std::vector<sample> samples = {{"b"}, {"B"}, {"a"}, {"_z"}, {"a1"}, {"A"}};
  EXPECT_EQ(sorted(samples, order_name), "A B _z a a1 b ");
  EXPECT_EQ(sorted(samples, order_name, true), "b a1 a _z B A ");
}

TEST_P(SortOrders, NoneKeepsTheOrderEvenReversed) {
  std::vector<sample> samples = {{"c"}, {"a"}, {"b"}};
  EXPECT_EQ(sorted(samples, order_none), "c a b ");
  EXPECT_EQ(sorted(samples, order_none, true), "c a b ");
}

TEST_P(SortOrders, ByExtension) {
  std::vector<sample> samples = {{"z.c"}, {"a.b.c"}, {"plain"}, {".profile"}, {"end."},
                                 {"x.a"}, {"."},     {".."},    {"b"},        {"a.c"}};
  EXPECT_EQ(sorted(samples, order_extension), "b plain . .. end. x.a a.b.c a.c z.c .profile ");
  EXPECT_EQ(sorted(samples, order_extension, true),
            ".profile z.c a.c a.b.c x.a end. .. . plain b ");
}

// Many distinct extensions (the table of groups grows), some equal
// names: the order is by extension, then by name, equal names in table
// order, as a sort with strcoll gives it.
TEST_P(SortOrders, ExtensionOrderOfManyNames) {
  std::mt19937 random(18);
  std::vector<std::string> names = random_names(random, "ab.c1B", 3000, 6);
  if (table.capacity < 3000) create_entry_table(4096);
  std::vector<sample> samples;
  for (const std::string& name : names) samples.push_back({name.c_str()});
  auto compare = [&](int a, int b) {
    const char* a_extension = strrchr(names[a].c_str(), '.');
    const char* b_extension = strrchr(names[b].c_str(), '.');
    int result = (a_extension != nullptr) - (b_extension != nullptr);
    if (result == 0 && a_extension) result = strcoll(a_extension, b_extension);
    return result != 0 ? result : strcoll(names[a].c_str(), names[b].c_str());
  };
  for (bool reverse : {false, true}) {
    std::vector<int> order(names.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      int result = reverse ? compare(b, a) : compare(a, b);
      return result != 0 ? result < 0 : a < b;
    });
    std::string expected;
    for (int i : order) expected += names[i] + " ";
    EXPECT_EQ(sorted(samples, order_extension, reverse), expected);
  }
}

TEST_P(SortOrders, BySizeWith64BitSizes) {
  const int64_t gib = int64_t{1} << 30;
  // 4 GiB + 1 would compare as 1 in 32 bits.
  std::vector<sample> samples = {{"small", 2}, {"huge", 4 * gib + 1}, {"big", 3 * gib},
                                 {"same_b", 2}, {"none", 0}};
  EXPECT_EQ(sorted(samples, order_size), "huge big same_b small none ");
  EXPECT_EQ(sorted(samples, order_size, true), "none small same_b big huge ");
}

TEST_P(SortOrders, ByTimeNewestFirstTiesByName) {
  // Times beyond 2038 and before 1970 too.
  std::vector<sample> samples = {{"old", 0, -5},  {"b_same", 0, 100},     {"a_same", 0, 100},
                                 {"new", 0, int64_t{3} << 31}, {"mid", 0, 50}};
  EXPECT_EQ(sorted(samples, order_time), "new a_same b_same mid old ");
  EXPECT_EQ(sorted(samples, order_time, true), "old mid b_same a_same new ");
}

// The lookup stores the shown stamp, so every stamp sorts by the time carried.
TEST_P(SortOrders, EveryStampComparesTheCarriedTime) {
  std::vector<sample> samples = {{"m", 0, 3}, {"c", 0, 1}, {"a", 0, 2}};
  for (time_stamp stamp : {stamp_modify, stamp_change, stamp_access}) {
    EXPECT_EQ(sorted(samples, order_time, false, stamp), "m a c ");
    EXPECT_EQ(sorted(samples, order_time, true, stamp), "c a m ");
  }
}

// Enough entries for the radix pass over the numbers, few distinct times
// and sizes (negative ones, and ones apart only beyond 32 bits) and some
// equal names: larger first, ties by name, equal names in table order.
TEST_P(SortOrders, NumberOrdersOfManyNames) {
  std::mt19937 random(19);
  std::vector<std::string> names = random_names(random, "ab.B", 2000, 4);
  const std::vector<int64_t> numbers = {-3, 0, 7, int64_t{1} << 40, (int64_t{1} << 40) + 7,
                                        -(int64_t{1} << 40)};
  if (table.capacity < 2000) create_entry_table(4096);
  std::vector<sample> samples;
  for (const std::string& name : names) {
    int64_t number = numbers[random() % numbers.size()];
    samples.push_back({name.c_str(), number, number});
  }
  for (sort_order key : {order_time, order_size}) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(key == order_time ? "time" : "size") + (reverse ? ", reversed" : ""));
      std::vector<int> order(names.size());
      for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
      std::sort(order.begin(), order.end(), [&](int a, int b) {
        int result = samples[a].size < samples[b].size ? 1 : samples[a].size > samples[b].size ? -1 : 0;
        if (result == 0) result = strcoll(names[a].c_str(), names[b].c_str());
        if (reverse) result = -result;
        return result != 0 ? result < 0 : a < b;
      });
      std::string expected;
      for (int i : order) expected += names[i] + " ";
      EXPECT_EQ(sorted(samples, key, reverse), expected);
    }
  }
}

TEST_P(SortOrders, ByVersion) {
  std::vector<sample> samples = {{"file10"}, {"file9"}, {"file1.10"}, {"file1.9"}, {"file"}};
  EXPECT_EQ(sorted(samples, order_version), "file file1.9 file1.10 file9 file10 ");
  EXPECT_EQ(sorted(samples, order_version, true), "file10 file9 file1.10 file1.9 file ");
}

// On names of digits, zeros, letters and dots the version order must be
// the one a sort by strverscmp itself gives (ties in table order),
// forwards and with the operands swapped; some names share a beginning
// longer than the keys the sort compares by pieces.
TEST_P(SortOrders, VersionOrderIsStrverscmps) {
  std::mt19937 random(16);
  const char alphabet[] = "00119a.";
  const std::string long_beginning = std::string(150, 'x') + "12" + std::string(150, 'y');
  std::vector<std::string> names;
  for (int i = 0; i < 2000; i++) {
    std::string name = i % 3 == 0 ? "abcdefg" : i % 5 == 1 ? long_beginning : "";
    for (int length = static_cast<int>(random() % 7); length >= 0; length--)
      name += alphabet[random() % (sizeof alphabet - 1)];
    names.push_back(name);
  }
  if (table.capacity < 2000) create_entry_table(4096);
  std::vector<sample> samples;
  for (const std::string& name : names) samples.push_back({name.c_str()});
  for (bool reverse : {false, true}) {
    std::vector<int> order(names.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      int result = reverse ? strverscmp(names[b].c_str(), names[a].c_str())
                           : strverscmp(names[a].c_str(), names[b].c_str());
      return result != 0 ? result < 0 : a < b;
    });
    std::string expected;
    for (int i : order) expected += names[i] + " ";
    EXPECT_EQ(sorted(samples, order_version, reverse), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, SortOrders, ::testing::Values("C", "C.UTF-8"));

// Pairs whose strxfrm transforms order them the other way round from
// strcoll in glibc's en_US.UTF-8, each in strcoll's order.
const std::vector<std::pair<const char*, const char*>> transform_disagreements = {
    {"1 A", "1a"},   {"1 A_", "1a_ "}, {"1 A", "1 -a"}, {"1.b", "1 -b"},  {"1_a", " 1a"},
    {"1 A", "-1a"},  {"11 A", "1.1A"}, {"1_a", "_1a "}, {"1-A.", "1._a"}, {"1.aA", "1aa"}};

// The name order is strcoll's wherever strxfrm disagrees with it, in every
// order that falls back on names.
class CollationOrder : public SortTest {
 protected:
  void SetUp() override {
    if (!setlocale(LC_ALL, "en_US.UTF-8")) GTEST_SKIP() << "the en_US.UTF-8 locale is not installed";
    if (!table.entries || table.capacity < 4096) create_entry_table(4096);
  }
};

TEST_F(CollationOrder, ThePairFromTheReport) {
  EXPECT_GT(strcoll("1a", "1 A"), 0);
  std::vector<sample> samples = {{"1a"}, {"1 A"}};
  EXPECT_EQ(sorted(samples, order_name), "1 A 1a ");
  EXPECT_EQ(sorted(samples, order_name, true), "1a 1 A ");
  EXPECT_EQ(sorted(samples, order_time), "1 A 1a ");
  EXPECT_EQ(sorted(samples, order_size, true), "1a 1 A ");
  EXPECT_EQ(sorted(samples, order_extension), "1 A 1a ");
}

TEST_F(CollationOrder, PairsWhereTheTransformDisagrees) {
  for (const auto& [first, second] : transform_disagreements) {
    ASSERT_LT(strcoll(first, second), 0) << first << " | " << second;
    const std::string forwards = std::string(first) + " " + second + " ";
    const std::string backwards = std::string(second) + " " + first + " ";
    // Equal times and sizes leave the order to the names; both names carry
    // the same extension when -X compares them.
    for (bool swapped : {false, true}) {
      std::vector<sample> samples = {{first}, {second}};
      if (swapped) std::swap(samples[0], samples[1]);
      SCOPED_TRACE(std::string(first) + " | " + second + (swapped ? " swapped" : ""));
      for (sort_order key : {order_name, order_time, order_size}) {
        EXPECT_EQ(sorted(samples, key), forwards);
        EXPECT_EQ(sorted(samples, key, true), backwards);
      }
      std::string first_x = std::string(first) + ".x", second_x = std::string(second) + ".x";
      if (strcoll(first_x.c_str(), second_x.c_str()) < 0) {
        std::vector<sample> with_extension = {{first_x.c_str()}, {second_x.c_str()}};
        if (swapped) std::swap(with_extension[0], with_extension[1]);
        EXPECT_EQ(sorted(with_extension, order_extension), first_x + " " + second_x + " ");
        EXPECT_EQ(sorted(with_extension, order_extension, true), second_x + " " + first_x + " ");
      }
    }
  }
}

// Random names of digits, letters in both cases, blanks and punctuation,
// where the transforms disagree with strcoll on some pairs: after the sort
// every neighbour follows strcoll, equal ones in table order.
TEST_F(CollationOrder, EveryNeighbourFollowsStrcoll) {
  std::mt19937 random(17);
  std::vector<std::string> names = random_names(random, "aA1 -_.b", 3000, 5);
  std::vector<sample> samples;
  for (const std::string& name : names) samples.push_back({name.c_str()});
  for (bool reverse : {false, true}) {
    sorted(samples, order_name, reverse);
    for (int i = 1; i < table.count; i++) {
      int result = strcoll(table.entries[i - 1].name, table.entries[i].name);
      EXPECT_LE(reverse ? -result : result, 0)
          << '"' << table.entries[i - 1].name << "\" \"" << table.entries[i].name << '"';
    }
  }
}

using SortOrdersDeathTest = SortOrders;

TEST_P(SortOrdersDeathTest, ValuesOutsideTheEnumerationsAbort) {
  std::vector<sample> samples = {{"b"}, {"a"}};
  EXPECT_DEATH(sorted(samples, static_cast<sort_order>(6)), "");
  EXPECT_DEATH(sorted(samples, order_time, false, static_cast<time_stamp>(3)), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, SortOrdersDeathTest, ::testing::Values("C"));

}  // namespace
