/*
 * Checks how a block size is chosen from an option text, BLOCK_SIZE and POSIXLY_CORRECT.
 * parse_block_size turns a text into a value and a status; resolve_block_size selects the source
 * and, depending on its flag, passes over a bad text silently or reports it and exits with status
 * 2. Positive results are plain sizes, while -1024 and -1000 stand for the human-readable forms
 * with that base.
 */
#include "support/block_size.h"

#include <errno.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs each test without BLOCK_SIZE and POSIXLY_CORRECT and puts the
// original environment back afterwards.
class BlockSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : variables) {
      const char* value = getenv(name);
      // The value is copied before unsetenv, since the pointer from getenv may not outlast it.
      // Entries follow the order of variables, so TearDown can pair them by index, and nullopt
      // marks a variable that has to be unset again.
      saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved.size(); i++) {
      if (saved[i])
        setenv(variables[i], saved[i]->c_str(), 1);
      else
        unsetenv(variables[i]);
    }
  }
  static constexpr const char* variables[] = {"BLOCK_SIZE", "POSIXLY_CORRECT"};
  std::vector<std::optional<std::string>> saved;
};

using BlockSizeDeathTest = BlockSizeTest;

TEST_F(BlockSizeTest, DefaultDependsOnPosixlyCorrect) {
  EXPECT_EQ(fallback_block_size(), 1024);
  int32_t size = 0;
  resolve_block_size(nullptr, false, &size);
  EXPECT_EQ(size, 1024);

  setenv("POSIXLY_CORRECT", "", 1);
  EXPECT_EQ(fallback_block_size(), 512);
  size = 0;
  resolve_block_size(nullptr, false, &size);
  EXPECT_EQ(size, 512);
}

TEST_F(BlockSizeTest, BlockSizeVariableOnlyWithoutText) {
  setenv("BLOCK_SIZE", "4096", 1);
  int32_t size = 0;
  resolve_block_size(nullptr, false, &size);
  EXPECT_EQ(size, 4096);
  // A text of its own wins over BLOCK_SIZE, and a bad one falls back to the
  // default, not to BLOCK_SIZE.
  const char* texts[] = {"2048", "junk", "0", ""};
  const int32_t expected[] = {2048, 1024, 1024, 1024};
  for (size_t i = 0; i < std::size(texts); i++) {
    size = 0;
    resolve_block_size(texts[i], false, &size);
    EXPECT_EQ(size, expected[i]) << "\"" << texts[i] << "\"";
  }
  // BLOCK_SIZE accepts the same words as an option text, not only numbers.
  setenv("BLOCK_SIZE", "si", 1);
  size = 0;
  resolve_block_size(nullptr, false, &size);
  EXPECT_EQ(size, -1000);
}

struct parse_case {
  const char* text;
  scan_status status;
  int32_t value;  // meaningful for scan_ok only
};

TEST_F(BlockSizeTest, ParseTable) {
  // Numbers follow C prefixes, so 0x200 and 01000 are both 512. A suffix k or kB multiplies by
  // 1024 and kD by 1000. The result must fit an int32_t: 1G is accepted, but 2G is 2147483648, one
  // more than the largest value, and overflows.
  const parse_case cases[] = {
      {"human-readable", scan_ok, -1024},
      {"human", scan_ok, -1024},
      {"h", scan_ok, -1024},
      {"si", scan_ok, -1000},
      {"s", scan_ok, -1000},
      {"SI", scan_invalid, 0},
      {"Human", scan_invalid, 0},
      {"", scan_invalid, 0},
      {"512", scan_ok, 512},
      {"0x200", scan_ok, 512},
      {"01000", scan_ok, 512},
      {" 512", scan_ok, 512},
      {"4k", scan_ok, 4096},
      {"1kB", scan_ok, 1024},
      {"1kD", scan_ok, 1000},
      {"2M", scan_ok, 2 << 20},
      {"1MD", scan_ok, 1000000},
      {"1G", scan_ok, 1 << 30},
      {"1GD", scan_ok, 1000000000},
      {"2147483647", scan_ok, 2147483647},
      {"0", scan_ok, 0},
      {"-512", scan_invalid, 0},
      {"k", scan_invalid, 0},
      {"1K", scan_bad_suffix, 0},
      {"1.5k", scan_bad_suffix, 0},
      {"1kx", scan_bad_suffix, 0},
      {"1b", scan_bad_suffix, 0},
      {"512 ", scan_bad_suffix, 0},
      {"2G", scan_overflow, 0},
      {"2147483648", scan_overflow, 0},
      {"4G", scan_overflow, 0},
      {"1T", scan_overflow, 0},
  };
  for (const parse_case& c : cases) {
    // No row yields 77, so a failed parse that wrote to its output would be noticed.
    const int32_t untouched = 77;
    int32_t size = untouched;
    EXPECT_EQ(parse_block_size(c.text, &size), c.status) << "\"" << c.text << "\"";
    EXPECT_EQ(size, c.status == scan_ok ? c.value : untouched) << "\"" << c.text << "\"";
  }
}

TEST_F(BlockSizeTest, LaterTextsOverwriteEarlierOnes) {
  int32_t size = 0;
  resolve_block_size("4k", false, &size);
  EXPECT_EQ(size, 4096);
  resolve_block_size("h", true, &size);
  EXPECT_EQ(size, -1024);
  resolve_block_size("junk", false, &size);  // a silent failure keeps the old value
  EXPECT_EQ(size, -1024);
}

// program_invocation_name is a plain char pointer, so it needs a writable array instead of a
// string literal.
char tarv_name[] = "tarv";

// The message is used as a regular expression, which is why the dot in 1.5k is escaped.
struct report_case {
  const char* text;
  const char* message;
};

TEST_F(BlockSizeDeathTest, BadOptionTextEndsWithStatusTwo) {
  const report_case cases[] = {
      {"0", "tarv: invalid block size `0'\n"},
      {"-512", "tarv: invalid block size `-512'\n"},
      {"k", "tarv: invalid block size `k'\n"},
      {"", "tarv: invalid block size `'\n"},
      {"SI", "tarv: invalid block size `SI'\n"},
      {"1K", "tarv: invalid character following block size `1K'\n"},
      {"1.5k", "tarv: invalid character following block size `1\\.5k'\n"},
      {"1kx", "tarv: invalid character following block size `1kx'\n"},
      {"1b", "tarv: invalid character following block size `1b'\n"},
      {"512 ", "tarv: invalid character following block size `512 '\n"},
      {"2G", "tarv: block size `2G' too large\n"},
      {"4G", "tarv: block size `4G' too large\n"},
      {"1T", "tarv: block size `1T' too large\n"},
  };
  for (const report_case& c : cases) {
    // The block runs in a child process, so neither the changed program name nor the exit reaches
    // the other rows. The anchors around the message demand that nothing else is written to
    // standard error.
    EXPECT_EXIT(
        {
          program_invocation_name = tarv_name;
          int32_t size = 1024;
          resolve_block_size(c.text, true, &size);
        },
        ::testing::ExitedWithCode(2), std::string("^") + c.message + "$")
        << "\"" << c.text << "\"";
  }
}

TEST_F(BlockSizeDeathTest, GoodOptionTextWritesNothing) {
  // The child's variables are lost to the parent, so the size is passed back through the exit
  // status: 7 if it was 1000, otherwise 8.
  EXPECT_EXIT(
      {
        int32_t size = 0;
        resolve_block_size("1kD", true, &size);
        exit(size == 1000 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "^$");
}

}  // namespace
