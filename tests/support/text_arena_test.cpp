/*
 * Checks that texts copied into a text_arena stay unchanged while it grows, and that a reset hands
 * the same memory out again.
 */
#include "support/text_arena.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TextArena, CopiesStayIntactAcrossChunks) {
  text_arena arena = {};
  std::vector<char*> copies;
  std::vector<std::string> originals;
  // Enough texts, one far larger than a chunk, to need several chunks.
  for (int i = 0; i < 20000; i++) {
    std::string text = "name-" + std::to_string(i);
    if (i == 777) text = std::string(200000, 'x');
    originals.push_back(text);
    copies.push_back(arena_copy(&arena, text.data(), text.size()));
  }
  // Comparing only after the last copy catches a later copy that overwrites an earlier one.
  for (size_t i = 0; i < copies.size(); i++) ASSERT_EQ(std::string(copies[i]), originals[i]);
}

TEST(TextArena, ResetReusesTheMemory) {
  text_arena arena = {};
  char* first = arena_copy(&arena, "abc", 3);
  arena_reset(&arena);
  char* again = arena_copy(&arena, "xyz", 3);
  EXPECT_EQ(first, again);
  EXPECT_STREQ(again, "xyz");
  // The length counts all 8 bytes, but this comparison stops at the embedded zero.
  EXPECT_STREQ(arena_copy(&arena, "with\0nul", 8), "with");
}

}  // namespace
