/*
 * Checks how directory reading joins paths, recognises dot names, maps directory entry types,
 * filters names and queues directories for later listing. The filter tests work on the global
 * settings: each sets flags or pushes patterns, then runs a fixed sample of names through the
 * filter. The split tests fill the global entry table by hand, split it, then compare the names
 * left in it with the paths popped from the pending list. Because this state is shared, the
 * fixtures clean it up around each test.
 */
#include "entries/directory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/entry_table.h"
#include "tests/entries/sample_entry.h"

namespace {

TEST(JoinPath, JoinsWithOneSlashWhereTheyMeet) {
  struct row {
    const char* parent;
    const char* name;
    const char* joined;
  };
  // Only one slash is dropped, and only where both sides have one: "a//" with "/b" keeps two and
  // gives "a//b". An empty or null parent adds no slash, so a relative name stays relative.
  const row rows[] = {
      {"a", "b", "a/b"},   {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"},
      {"a//", "/b", "a//b"}, {"/", "b", "/b"},  {"", "b", "b"},     {nullptr, "b", "b"},
      {".", "x", "./x"},   {"sub/", "x", "sub/x"},
  };
  for (const row& r : rows) {
    char* joined = join_path(r.parent, r.name);
    EXPECT_STREQ(joined, r.joined) << (r.parent ? r.parent : "(none)") << " + " << r.name;
    // Even with no parent the result must be a separate block, since the caller frees it.
    EXPECT_NE(joined, r.name);
    free(joined);
  }
}

TEST(NamesDotOrDotdot, LooksAtTheLastComponent) {
  for (const char* yes : {".", "..", "a/.", "a/b/..", "/.."}) EXPECT_TRUE(names_dot_or_dotdot(yes)) << yes;
  // "/" and "" have an empty last component, which is not a dot name.
  for (const char* no : {"...", ".a", "a", "a/.b", "..a", "/", ""}) EXPECT_FALSE(names_dot_or_dotdot(no)) << no;
}

TEST(KindOfDirectoryType, GivesTheTypeTheEntryNames) {
  EXPECT_EQ(kind_of_directory_type(DT_FIFO), kind_fifo);
  EXPECT_EQ(kind_of_directory_type(DT_CHR), kind_char_device);
  EXPECT_EQ(kind_of_directory_type(DT_DIR), kind_directory);
  EXPECT_EQ(kind_of_directory_type(DT_BLK), kind_block_device);
  EXPECT_EQ(kind_of_directory_type(DT_REG), kind_regular);
  EXPECT_EQ(kind_of_directory_type(DT_LNK), kind_symlink);
  EXPECT_EQ(kind_of_directory_type(DT_SOCK), kind_socket);
  for (unsigned char other : {DT_UNKNOWN, DT_WHT})
    EXPECT_EQ(kind_of_directory_type(other), kind_unknown) << int(other);
}

// Settings changed by a test are put back, and its patterns dropped.
class MemberFilter : public ::testing::Test {
 protected:
  void TearDown() override {
    while (skip_pattern* node = settings.skip_patterns) {
      // The head moves on before its node is freed, as next cannot be read afterwards.
      settings.skip_patterns = node->next;
      free(node);
    }
    settings.show_all = false;
    settings.show_hidden = false;
  }

  static bool listed(const char* name) {
    // Only the name is filled in; the rest stays zero, so the type reads as DT_UNKNOWN.
    struct dirent64 member = {};
    strcpy(member.d_name, name);
    return entry_is_listed(&member);
  }

  // The names of the list that pass the filter.
  static std::string passing(const std::vector<const char*>& names) {
    std::string result;
    for (const char* name : names)
      if (listed(name)) result.append(name).append(" ");
    return result;
  }
};

const std::vector<const char*> sample = {".", "..", ".dot", ".x~", "x~", "plain"};

TEST_F(MemberFilter, HiddenNameRules) {
  EXPECT_EQ(passing(sample), "x~ plain ");
  settings.show_hidden = true;
  EXPECT_EQ(passing(sample), ".dot .x~ x~ plain ");
  // show_hidden is still on here, so the only names gained are "." and "..".
  settings.show_all = true;
  EXPECT_EQ(passing(sample), ". .. .dot .x~ x~ plain ");
}

TEST_F(MemberFilter, PatternsNeedALiteralLeadingDot) {
  settings.show_all = true;
  push_skip_pattern("*~");
  // ".x~" survives "*~" because a wildcard does not match a leading dot; only "x~" goes.
  EXPECT_EQ(passing(sample), ". .. .dot .x~ plain ");
  push_skip_pattern(".*~");
  EXPECT_EQ(passing(sample), ". .. .dot plain ");
}

TEST_F(MemberFilter, PatternsApplyEvenWithShowAll) {
  settings.show_all = true;
  push_skip_pattern(".*");
  EXPECT_EQ(passing(sample), "x~ plain ");
  push_skip_pattern("p?ain");
  EXPECT_EQ(passing(sample), "x~ ");
}

TEST_F(MemberFilter, NewPatternsGoToTheHead) {
  // Named arrays give each pattern a known address: the checks below compare pointers, not text,
  // so a node must hold the very pointer it was pushed with.
  static const char first[] = "a*";
  static const char second[] = "b*";
  push_skip_pattern(first);
  push_skip_pattern(second);
  ASSERT_NE(settings.skip_patterns, nullptr);
  EXPECT_EQ(settings.skip_patterns->glob, second);
  ASSERT_NE(settings.skip_patterns->next, nullptr);
  EXPECT_EQ(settings.skip_patterns->next->glob, first);
  EXPECT_EQ(settings.skip_patterns->next->next, nullptr);
}

// Fills the table with entries of the given names and kinds.
class SplitOut : public ::testing::Test {
 protected:
  void SetUp() override {
    // An earlier test may have left a smaller table, and add() stores without checking capacity,
    // so room for eight is ensured here.
    if (!table.entries || table.capacity < 8) create_entry_table(8);
    clear_entries();
  }
  void TearDown() override {
    while (pending_directory* node = pop_pending_directory()) free_pending_directory(node);
    clear_entries();
  }

  void add(const char* name, file_kind kind, const char* link_target = nullptr) {
    sample_entry entry;
    entry.name = name;
    entry.link_target = link_target;
    entry.kind = kind;
    table.entries[table.count++] = entry.stored();
  }

  static std::string table_names() {
    std::string result;
    for (int i = 0; i < table.count; i++) result.append(table.entries[i].name).append(" ");
    return result;
  }

  // Pops the pending list, which comes off in table order.
  static std::string popped() {
    std::string result;
    while (pending_directory* node = pop_pending_directory()) {
      result.append(node->path);
      // A shown name is present only when it differs from the path, as for an operand reached
      // through a link.
      if (node->shown_name) result.append("=").append(node->shown_name);
      result.append(" ");
      free_pending_directory(node);
    }
    return result;
  }
};

TEST_F(SplitOut, OperandDirectoriesLeaveTheTable) {
  add("b", kind_arg_directory);
  add("f", kind_regular);
  add("/abs", kind_arg_directory, "link");
  add("g", kind_symlink);
  // "/abs" was added with link target "link", so it is queued under its path and carries "link" as
  // the name to show.
  split_out_directories("", false);
  EXPECT_EQ(table_names(), "f g ");
  EXPECT_EQ(popped(), "b /abs=link ");
}

TEST_F(SplitOut, MembersStayAndDotsAreNotEntered) {
  add(".", kind_directory);
  add("..", kind_directory);
  add("sub", kind_directory);
  add("x", kind_unknown);
  // Members stay in the table to be listed, and "sub" is also queued, joined to its parent as
  // "d/sub". "x" is not queued, its kind being unknown.
  split_out_directories("d/", true);
  EXPECT_EQ(table_names(), ". .. sub x ");
  EXPECT_EQ(popped(), "d/sub ");
}

TEST_F(SplitOut, WithoutSkippingDotsTheyAreQueued) {
  add(".", kind_directory);
  add("..", kind_directory);
  split_out_directories("/", false);
  EXPECT_EQ(popped(), "/. /.. ");
}

}  // namespace
