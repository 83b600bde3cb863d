#include "entries/sort.h"

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/entry_table.h"

namespace {

struct sample {
  const char* name;
  int64_t size = 0;
  int64_t time = 0;
};

// Every case runs in the C locale and in C.UTF-8; the settings a case
// changes are put back afterwards.
class SortOrders : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
    if (!table.entries || table.capacity < 16) create_entry_table(16);
    table.count = 0;
  }
  void TearDown() override {
    setlocale(LC_ALL, "C");
    settings.sort_key = order_name;
    settings.shown_time = stamp_modify;
    settings.reverse_order = false;
    table.count = 0;
  }

  // Sorts the samples (in this order) by key and returns the names.
  static std::string sorted(const std::vector<sample>& samples, sort_order key,
                            bool reverse = false, time_stamp stamp = stamp_modify) {
    table.count = 0;
    for (const sample& s : samples) {
      file_entry& entry = table.entries[table.count++];
      entry = {};
      entry.name = const_cast<char*>(s.name);
      entry.kind = kind_regular;
      entry.status.size = s.size;
      entry.status.time = s.time;
    }
    settings.sort_key = key;
    settings.reverse_order = reverse;
    settings.shown_time = stamp;
    sort_entries();
    std::string names;
    for (int i = 0; i < table.count; i++) names.append(table.entries[i].name).append(" ");
    return names;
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

TEST_P(SortOrders, ByVersion) {
  std::vector<sample> samples = {{"file10"}, {"file9"}, {"file1.10"}, {"file1.9"}, {"file"}};
  EXPECT_EQ(sorted(samples, order_version), "file file1.9 file1.10 file9 file10 ");
  EXPECT_EQ(sorted(samples, order_version, true), "file10 file9 file1.10 file1.9 file ");
}

TEST_P(SortOrders, ComparisonsAreAntisymmetric) {
  file_entry a = {};
  file_entry b = {};
  a.name = const_cast<char*>("a");
  b.name = const_cast<char*>("b");
  for (auto compare : {by_name, by_extension, by_time, by_size, by_version}) {
    EXPECT_LT(compare(&a, &b), 0);
    EXPECT_GT(compare(&b, &a), 0);
    EXPECT_EQ(compare(&a, &a), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, SortOrders, ::testing::Values("C", "C.UTF-8"));

using SortOrdersDeathTest = SortOrders;

TEST_P(SortOrdersDeathTest, ValuesOutsideTheEnumerationsAbort) {
  std::vector<sample> samples = {{"b"}, {"a"}};
  EXPECT_DEATH(sorted(samples, static_cast<sort_order>(6)), "");
  EXPECT_DEATH(sorted(samples, order_time, false, static_cast<time_stamp>(3)), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, SortOrdersDeathTest, ::testing::Values("C"));

}  // namespace
