// Shared by the output unit tests: standard output captured into a string,
// and a fixture that restores the settings, the locale and the offset count.
#pragma once
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/entry_table.h"
#include "output/names.h"
#include "output/stdout_writer.h"

// Runs action with stdout writing into memory; returns what it wrote.
template <typename Action>
std::string captured_stdout(Action action) {
  char* data = nullptr;
  size_t size = 0;
  FILE* saved = stdout;
  stdout = open_memstream(&data, &size);
  action();
  fclose(stdout);
  stdout = saved;
  std::string text(data, size);
  free(data);
  return text;
}

class output_test : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    settings.name_quoting = copy_quote_options(nullptr);
    settings.header_quoting = copy_quote_options(nullptr);
    output_offset = 0;
    if (!table.entries) create_entry_table(table_room);
    clear_entries();
  }
  void TearDown() override {
    free(settings.name_quoting);
    free(settings.header_quoting);
    settings = saved_;
    clear_entries();
    setlocale(LC_ALL, "C");
  }

  // Fills the table with entries of these names; regular files with
  // permissions 0644 unless a mode is given.
  void fill_table(const std::vector<std::string>& entry_names,
                  const std::vector<uint32_t>& modes = {}) {
    ASSERT_LE(entry_names.size(), static_cast<size_t>(table.capacity));
    names_ = entry_names;
    table.count = static_cast<int>(names_.size());
    for (size_t i = 0; i < names_.size(); i++) {
      file_entry& entry = table.entries[i];
      entry = {};
      entry.name = names_[i].data();
      entry.status.mode = i < modes.size() ? modes[i] : 0100644;
      entry.kind = kind_regular;
    }
  }

 private:
  static constexpr int table_room = 64;
  listing_settings saved_;
  std::vector<std::string> names_;
};
