#include "support/text_queue.h"

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

struct held_text {
  const char* copy;
  std::string original;
};

// Pushes until the queue refuses, then releases the oldest, as the member
// queue does: every text read back at its release is the one pushed, in
// one piece, and the queue refuses only while it holds texts.
TEST(TextQueue, TextsStayWholeAcrossTheWrap) {
  text_queue queue = {};
  std::deque<held_text> held;
  std::mt19937 random(7);
  // Mostly short names, some of every length a file system hands over,
  // one longer than the whole buffer.
  const size_t lengths[] = {1, 8, 30, 255, 256, 300, 765, 1024, 4000};
  for (int i = 0; i < 200000; i++) {
    size_t length = lengths[random() % std::size(lengths)];
    if (i == 100000) length = 3 * text_queue_first_capacity;
    std::string text(length, static_cast<char>('a' + i % 26));
    text[0] = static_cast<char>('0' + i % 10);
    const char* copy;
    while (!(copy = text_queue_push(&queue, text.data(), text.size()))) {
      ASSERT_FALSE(held.empty()) << "an empty queue refused a text of " << length;
      ASSERT_EQ(std::string(held.front().copy), held.front().original);
      text_queue_pop_oldest(&queue);
      held.pop_front();
    }
    held.push_back({copy, std::move(text)});
    if (random() % 3 == 0) {
      ASSERT_EQ(std::string(held.front().copy), held.front().original);
      text_queue_pop_oldest(&queue);
      held.pop_front();
    }
  }
  while (!held.empty()) {
    ASSERT_EQ(std::string(held.front().copy), held.front().original);
    text_queue_pop_oldest(&queue);
    held.pop_front();
  }
  EXPECT_EQ(queue.count, 0);
  free(queue.bytes);
}

// The buffer is used to its end before the texts wrap to its start, and
// the start is taken only once the texts there are released.
TEST(TextQueue, WrapsOnlyIntoReleasedRoom) {
  text_queue queue = {};
  const size_t half = text_queue_first_capacity / 2;
  std::string big(half - 1, 'x');
  const char* first = text_queue_push(&queue, big.data(), big.size());
  const char* second = text_queue_push(&queue, big.data(), big.size());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first + half);
  EXPECT_EQ(text_queue_push(&queue, "y", 1), nullptr);
  text_queue_pop_oldest(&queue);
  const char* wrapped = text_queue_push(&queue, "y", 1);
  EXPECT_EQ(wrapped, first);
  EXPECT_EQ(std::string(second), big);
  free(queue.bytes);
}

}  // namespace
