#include "support/probing_hash.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keys put in a set one by one, growing it as they come, with a hash that
// spreads them and with ones that make every key collide: each key is
// found again in its own slot, and the set stays at most half full.
TEST(ProbingSlots, FindsEveryKeyTakenAcrossGrowth) {
  struct hash_case {
    const char* what;
    uint64_t (*hash)(uint32_t key);
  };
  const std::vector<hash_case> hashes = {
      {"spread", [](uint32_t key) { return uint64_t{key} * 0x9E3779B97F4A7C15u >> 40; }},
      {"all alike", [](uint32_t) { return uint64_t{3}; }},
      {"alike in the low bits", [](uint32_t key) { return uint64_t{key} << 12; }}};
  for (const hash_case& h : hashes) {
    SCOPED_TRACE(h.what);
    probing_slots<uint32_t> set;
    set.reset(4);
    for (uint32_t key = 1; key <= 700; key++) {
      set.make_room(h.hash);
      uint32_t* slot = set.find(h.hash(key), [key](uint32_t held) { return held == key; });
      ASSERT_EQ(*slot, 0u) << key;
      set.take(slot, key);
      ASSERT_LE(2 * set.used, set.size);
    }
    EXPECT_EQ(set.used, 700u);
    for (uint32_t key = 1; key <= 700; key++)
      EXPECT_EQ(*set.find(h.hash(key), [key](uint32_t held) { return held == key; }), key);
    EXPECT_EQ(*set.find(h.hash(701), [](uint32_t held) { return held == 701; }), 0u);
    set.reset(4);
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(*set.find(h.hash(5), [](uint32_t held) { return held == 5; }), 0u);
    set.release();
    EXPECT_EQ(set.slots, nullptr);
  }
}

}  // namespace
