// Shared by the output unit tests: standard output captured into a string
// (stdout_capture.h), and a fixture that restores the settings, the locale
// and the offset count.
#pragma once
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/settings.h"
#include "entries/entry_table.h"
#include "tests/entries/sample_entry.h"
#include "output/names.h"
#include "output/stdout_writer.h"
#include "tests/output/stdout_capture.h"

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
    std::vector<sample_entry> samples(entry_names.size());
    for (size_t i = 0; i < samples.size(); i++) {
      samples[i].name = entry_names[i].c_str();
      samples[i].status.mode = i < modes.size() ? modes[i] : 0100644;
    }
    fill_table(samples);
  }

  // Fills the table with these entries.
  void fill_table(const std::vector<sample_entry>& samples) {
    ASSERT_LE(samples.size(), static_cast<size_t>(table.capacity));
    clear_entries();
    for (const sample_entry& sample : samples) table.entries[table.count++] = sample.stored();
  }

 private:
  static constexpr int table_room = 64;
  listing_settings saved_;
};
