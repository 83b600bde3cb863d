/*
 * Checks the color code at four points: decoding escapes, loading TARV_COLORS, choosing a color
 * for a name, and writing slots out. The decoder tests work on local buffers alone, while the
 * fixture tests share the program's globals: the slot table, the rule list, the loaded text and
 * the settings. A fixture test loads a value, then compares captured standard output or standard
 * error byte for byte. A second load in the same test comes after release_loaded, which frees the
 * first one's storage and puts the built-in slots back.
 */
#include "output/colors.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "tests/output/stdout_capture.h"

namespace {

using namespace std::string_literals;

// The built-in table, copied before any test changes it.
const std::vector<color_slot> default_slots(color_slots, color_slots + color_slot_count);

// Keeps three states apart that a plain string would blur: no text at all, a negative length left
// by a failed decode, and real bytes. The length decides where the text ends, so a zero byte
// inside it survives.
std::string text_of(const color_slot& slot) {
  if (!slot.text) return "(unset)";
  if (slot.length < 0) return "(malformed)";
  return std::string(slot.text, static_cast<size_t>(slot.length));
}

struct decode_case {
  std::string input;
  // When set, an unescaped '=' stops decoding just as ':' does; "a=b" then gives "a" and leaves
  // "=b".
  bool equals_ends;
  std::string bytes;  // what is written
  int result;
  std::string rest;   // what the read position is left at
};

// Numeric escapes take every digit that fits their base and keep the low 8 bits: "\08" is a zero
// byte and then '8', since 8 is not octal, and "\101B" is 'A' and then 'B'. A caret keeps the low
// 5 bits of the next character, so "^~" is 0x7e & 0x1f = 0x1e, but "^?" is 127.
TEST(DecodeColorEscape, EveryEscapeForm) {
  const std::vector<decode_case> cases = {
      {"01;34", false, "01;34", 5, ""},
      {"", false, "", 0, ""},
      {"ab:cd", false, "ab", 2, ":cd"},
      {"a=b", false, "a=b", 3, ""},
      {"a=b", true, "a", 1, "=b"},
      {"=x", true, "", 0, "=x"},
      {"\\033", false, "\x1b", 1, ""},
      {"\\x1b", false, "\x1b", 1, ""},
      {"\\X1B", false, "\x1b", 1, ""},
      {"^[", false, "\x1b", 1, ""},
      {"\\x", false, "\0"s, 1, ""},
      {"\\xg", false, "\0g"s, 2, ""},
      {"\\0", false, "\0"s, 1, ""},
      {"\\08", false, "\0" "8"s, 2, ""},
      {"\\101B", false, "AB", 2, ""},
      {"\\33:x", false, "\x1b", 1, ":x"},
      {"\\x41:", false, "A", 1, ":"},
      {"\\7777", false, "\xff", 1, ""},       // 4095, low 8 bits kept
      {"\\x141", false, "A", 1, ""},          // 0x141, low 8 bits kept
      {"\\x1b=", true, "\x1b", 1, "="},
      {"\\a\\b\\e\\f\\n\\r\\t\\v", false, "\a\b\x1b\f\n\r\t\v", 8, ""},
      {"\\?", false, "\x7f", 1, ""},
      {"\\_", false, " ", 1, ""},
      {"\\:\\=\\\\\\^", true, ":=\\^", 4, ""},
      {"\\q\\Z", false, "qZ", 2, ""},
      {"^?", false, "\x7f", 1, ""},
      {"^@^a^A^~", false, "\0\x01\x01\x1e"s, 4, ""},
      {"^[[0m", false, "\x1b[0m", 4, ""},
  };
  for (const decode_case& c : cases) {
    SCOPED_TRACE("input " + c.input + (c.equals_ends ? " (= ends)" : ""));
    // Decoded text is no longer than its input, so the input's size is enough; the extra byte
    // keeps the buffer non-empty for the empty case.
    std::vector<char> buffer(c.input.size() + 1, '#');
    char* out = buffer.data();
    const char* in = c.input.c_str();
    int result = decode_color_escape(&out, &in, c.equals_ends);
    EXPECT_EQ(result, c.result);
    // The return value has to match the distance the output pointer moved, not only the expected
    // count.
    EXPECT_EQ(out - buffer.data(), result);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(out - buffer.data())), c.bytes);
    EXPECT_EQ(std::string(in), c.rest);
  }
}

// An escape cut off by the end of the text fails, and so does a caret before a character outside
// '@' to '~' other than '?'. In "^:" the colon therefore counts as a bad operand, not as the end
// of the value.
TEST(DecodeColorEscape, MalformedValues) {
  for (const char* input : {"\\", "01\\", "^", "ab^", "^ ", "^\x7f", "^\x01", "^:"}) {
    SCOPED_TRACE(input);
    char buffer[16];
    char* out = buffer;
    const char* in = input;
    EXPECT_EQ(decode_color_escape(&out, &in, false), -1);
  }
}

// Runs with fresh built-in slots, colors on, and TARV_COLORS unset; the
// storage a test's load creates is released afterwards, and the settings
// are given back as they were for the other tests.
class Colors : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings = settings;
    fresh_start();
  }
  // The settings come back last, because release_loaded ends in fresh_start, which changes them
  // again.
  void TearDown() override {
    release_loaded();
    settings = saved_settings;
  }

  // Between two loads within one test.
  static void release_loaded() {
    // The head moves on before its rule is freed, as the next pointer cannot be read afterwards.
    while (color_ext* rule = color_exts) {
      color_exts = rule->next;
      free(rule);
    }
    // Loaded slots point into this buffer, so the fresh_start below must replace them before
    // anything reads a slot again.
    free(color_text);
    color_text = nullptr;
    fresh_start();
  }

  // Frees nothing: rules and text from an earlier load must already be gone, which release_loaded
  // sees to.
  static void fresh_start() {
    std::copy(default_slots.begin(), default_slots.end(), color_slots);
    settings.use_color = true;
    settings.color_link_as_target = false;
    unsetenv("TARV_COLORS");
  }

  // Loads value and returns what was written to standard error.
  static std::string load(const char* value) {
    setenv("TARV_COLORS", value, 1);
    testing::internal::CaptureStderr();
    load_color_settings();
    return testing::internal::GetCapturedStderr();
  }

  static std::string started(const char* name, uint32_t mode, target_state target) {
    return captured_stdout([&] { start_color(name, mode, target); });
  }

  static std::string reset() {
    return captured_stdout(reset_color);
  }

  static std::string message(const std::string& text) {
    return std::string(program_invocation_name) + ": " + text + "\n";
  }

  // Copies the texts in list order, so the result stays valid after the rules are released.
  static std::vector<std::pair<std::string, std::string>> rules() {
    std::vector<std::pair<std::string, std::string>> list;
    for (const color_ext* rule = color_exts; rule; rule = rule->next)
      list.emplace_back(text_of(rule->suffix), text_of(rule->sequence));
    return list;
  }

  listing_settings saved_settings;
  const std::string unparsable = message("unparsable value for TARV_COLORS environment variable");
};

using pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(Colors, UnsetOrEmptyKeepsTheDefaults) {
  EXPECT_EQ(load(""), "");
  unsetenv("TARV_COLORS");
  load_color_settings();
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(color_text, nullptr);
  EXPECT_EQ(color_exts, nullptr);
  for (int i = 0; i < color_slot_count; i++) {
    // Compares pointers, not characters: the slot must still refer to the built-in text.
    EXPECT_EQ(color_slots[i].text, default_slots[i].text);
    EXPECT_EQ(color_slots[i].length, default_slots[i].length);
  }
  EXPECT_EQ(reset(), "\x1b[0m");
}

TEST_F(Colors, KeysTakeTheWholeValue) {
  // Empty items between colons are skipped, a later "fi" replaces the earlier one, and '=' inside
  // a value is ordinary text.
  EXPECT_EQ(load("::di=a=b:fi=1:fi=2:do=05::ex=\\e[x:"), "");
  EXPECT_TRUE(settings.use_color);
  EXPECT_EQ(text_of(color_slots[slot_di]), "a=b");
  EXPECT_EQ(text_of(color_slots[slot_fi]), "2");
  EXPECT_EQ(text_of(color_slots[slot_do]), "05");
  EXPECT_EQ(text_of(color_slots[slot_ex]), "\x1b[x");
  EXPECT_EQ(text_of(color_slots[slot_ln]), "01;36");
  EXPECT_EQ(color_exts, nullptr);
  // The values share the one buffer.
  EXPECT_EQ(color_slots[slot_di].text, color_text);
}

TEST_F(Colors, SuffixRulesNewestFirst) {
  EXPECT_EQ(load("*a=b=c"), "");
  EXPECT_EQ(rules(), (pairs{{"a", "b=c"}}));
  release_loaded();
  // Both "*z" and "*.gz" fit "x.gz"; the later rule stands first in the list and wins, giving 2.
  EXPECT_EQ(load("*.gz=1:*z=2:*\\:=3"), "");
  EXPECT_EQ(rules(), (pairs{{":", "3"}, {"z", "2"}, {".gz", "1"}}));
  EXPECT_EQ(started("x.gz", S_IFREG | 0644, target_found), "\x1b[2m");
  EXPECT_EQ(started("a:", S_IFREG | 0644, target_found), "\x1b[3m");
}

TEST_F(Colors, EndSequence) {
  load("ec=\\e[0m");
  EXPECT_EQ(reset(), "\x1b[0m");
  release_loaded();
  load("ec=X:no=5");
  EXPECT_EQ(reset(), "X");
  release_loaded();
  // An empty value still counts as set: the text is non-null with length 0, so the reset is the
  // bare opening and closing around nothing.
  load("no=");
  EXPECT_EQ(color_slots[slot_no].length, 0);
  EXPECT_NE(color_slots[slot_no].text, nullptr);
  EXPECT_EQ(reset(), "\x1b[m");
  release_loaded();
  // Without "ec" the reset is built from the "lc", "no" and "rc" slots in that order; with "ec" it
  // is that text alone.
  load("lc=<:rc=>:no=n");
  EXPECT_EQ(reset(), "<n>");
}

TEST_F(Colors, UnknownKeyGivesBothMessages) {
  // The specific message comes first and the general one follows.
  EXPECT_EQ(load("di=1:xy=1"), message("unrecognized prefix: xy") + unparsable);
  EXPECT_FALSE(settings.use_color);
  // Slots set before the failure stay readable.
  EXPECT_EQ(text_of(color_slots[slot_di]), "1");
  release_loaded();
  EXPECT_EQ(load("DI=1"), message("unrecognized prefix: DI") + unparsable);
}

TEST_F(Colors, MalformedItemsTurnColorsOff) {
  // The inputs break off within a key, lack the '=' after a key or suffix, or end in a bad escape.
  // Where a good "*" rule comes first, it must be dropped too.
  for (const char* value : {"di=01\\", "d", "di=1:f", "di", "dix", "di:1", "*.gz", "*.gz:x=1",
                            "*.gz=1:*.z", "*\\", "*.gz=^ ", "di=^", "fi=1:*a=\\"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(load(value), unparsable);
    EXPECT_FALSE(settings.use_color);
    EXPECT_EQ(color_exts, nullptr);
    EXPECT_FALSE(settings.color_link_as_target);
    release_loaded();
  }
}

// A malformed value still assigns its slot, which then writes nothing: the
// one reset written after the failure shows it.
TEST_F(Colors, MalformedValueSetsItsSlotToNothing) {
  EXPECT_EQ(load("no=\\"), unparsable);
  EXPECT_EQ(reset(), "\x1b[m");
  release_loaded();
  // The slot's text is non-null, so "ec" is still chosen over the built sequence, and its length
  // of -1 then writes nothing.
  EXPECT_EQ(load("ec=\\"), unparsable);
  EXPECT_EQ(reset(), "");
  release_loaded();
  EXPECT_EQ(load("or=^ "), unparsable);
  EXPECT_NE(color_slots[slot_or].text, nullptr);
  EXPECT_EQ(color_slots[slot_or].length, -1);
}

TEST_F(Colors, FailureKeepsEarlierSlots) {
  // Items take effect from left to right until "zz" fails; slots and the link flag keep what was
  // set, but the "*.c" rule is discarded.
  EXPECT_EQ(load("*.c=7:ec=E:ln=target:mi=1:zz=3"),
            message("unrecognized prefix: zz") + unparsable);
  EXPECT_EQ(color_exts, nullptr);
  EXPECT_EQ(text_of(color_slots[slot_mi]), "1");
  EXPECT_TRUE(settings.color_link_as_target);
  EXPECT_EQ(reset(), "E");
}

TEST_F(Colors, LinkAsTarget) {
  load("ln=target");
  EXPECT_TRUE(settings.color_link_as_target);
  // The word itself stays in the "ln" slot and is written literally if a link's mode reaches
  // start_color.
  EXPECT_EQ(started("l", S_IFLNK | 0777, target_lost), "\x1b[targetm");
  release_loaded();
  // Only the exact word under the "ln" key sets the flag; a longer or shorter word does not.
  for (const char* value : {"ln=targets", "ln=targ", "ln=01;36", "fi=target"}) {
    load(value);
    EXPECT_FALSE(settings.color_link_as_target) << value;
    release_loaded();
  }
}

struct choice_case {
  const char* name;
  uint32_t mode;
  target_state target;
  const char* expected;
};

// Uses whatever slots and rules are loaded at the time, so any load must come before it.
void check_choices(const std::vector<choice_case>& cases) {
  for (const choice_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " target " +
                 std::to_string(c.target));
    EXPECT_EQ(captured_stdout([&] { start_color(c.name, c.mode, c.target); }), c.expected);
  }
}

TEST_F(Colors, DefaultChoicesByType) {
  // A mode without type bits counts as a regular file, and one execute bit of any class is enough
  // for the executable color. For other types the type decides: the socket with 0755 keeps its own
  // color.
  check_choices({
      {"a", S_IFREG | 0644, target_found, "\x1b[0m"},
      {"a", 0, target_found, "\x1b[0m"},
      {"a", 0644, target_found, "\x1b[0m"},
      {"d", S_IFDIR | 0755, target_found, "\x1b[01;34m"},
      {"x", S_IFREG | 0700, target_found, "\x1b[01;32m"},
      {"x", S_IFREG | 0644 | S_IXGRP, target_found, "\x1b[01;32m"},
      {"x", S_IFREG | 0644 | S_IXOTH, target_found, "\x1b[01;32m"},
      {"x", 0001, target_found, "\x1b[01;32m"},
      {"l", S_IFLNK | 0777, target_found, "\x1b[01;36m"},
      {"l", S_IFLNK | 0777, target_lost, "\x1b[01;36m"},
      {"p", S_IFIFO | 0644, target_found, "\x1b[33m"},
      {"s", S_IFSOCK | 0755, target_found, "\x1b[01;35m"},
      {"b", S_IFBLK | 0660, target_found, "\x1b[01;33m"},
      {"c", S_IFCHR | 0660, target_found, "\x1b[01;33m"},
      // Without an "mi" value a missing target takes the color of its mode.
      {"t", 0, target_missing, "\x1b[0m"},
      {"t", S_IFDIR | 0755, target_missing, "\x1b[01;34m"},
  });
}

TEST_F(Colors, MissingAndOrphan) {
  load("mi=05:or=04");
  // "mi" overrides the mode even for a directory, whereas "or" applies only to a link whose target
  // is lost.
  check_choices({
      {"t", 0, target_missing, "\x1b[05m"},
      {"t", S_IFDIR | 0755, target_missing, "\x1b[05m"},
      {"l", S_IFLNK | 0777, target_lost, "\x1b[04m"},
      {"l", S_IFLNK | 0777, target_found, "\x1b[01;36m"},
      {"d", S_IFDIR | 0755, target_lost, "\x1b[01;34m"},
  });
  release_loaded();
  load("or=");
  // An empty "or" is still set, so it does not fall back to the link color.
  check_choices({{"l", S_IFLNK | 0777, target_lost, "\x1b[m"}});
}

TEST_F(Colors, SuffixRulesOnlyForPlainFiles) {
  load("*r=9:*.tar=01;31:di=01;31");
  check_choices({
      {"a.tar", S_IFREG | 0644, target_found, "\x1b[01;31m"},
      {".tar", S_IFREG | 0644, target_found, "\x1b[01;31m"},
      {"bar", S_IFREG | 0644, target_found, "\x1b[9m"},
      {"A.TAR", S_IFREG | 0644, target_found, "\x1b[0m"},
      {"tar.x", S_IFREG | 0644, target_found, "\x1b[0m"},
      {"a.tar", S_IFREG | 0755, target_found, "\x1b[01;32m"},
      {"d.tar", S_IFDIR | 0755, target_found, "\x1b[01;31m"},
      {"l.tar", S_IFLNK | 0777, target_found, "\x1b[01;36m"},
      {"p.tar", S_IFIFO | 0644, target_found, "\x1b[33m"},
  });
  release_loaded();
  // A rule longer than the name is skipped; an empty suffix matches any name.
  load("*=7:*long.suffix=8");
  // For "x" the newer rule is tried first, but its 11 characters exceed the name's one, so the
  // empty suffix supplies 7.
  check_choices({{"x", S_IFREG | 0644, target_found, "\x1b[7m"}, {"", S_IFREG | 0644, target_found, "\x1b[7m"}});
}

// The length alone governs output: three bytes go out including the NUL, while lengths 0 and -1
// write nothing although their text is "zz".
TEST_F(Colors, EmitSlotWritesExactlyItsBytes) {
  const color_slot with_nul = {3, "a\0b"};
  const color_slot empty = {0, "zz"};
  const color_slot malformed = {-1, "zz"};
  std::string written = captured_stdout([&] {
    emit_slot(&with_nul);
    emit_slot(&empty);
    emit_slot(&malformed);
  });
  EXPECT_EQ(written, "a\0b"s);
}

}  // namespace
