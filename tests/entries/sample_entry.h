// An entry as a unit test sets it up, field by field; stored in the table's
// arena through make_entry, the constructor add_entry uses.
#pragma once
#include "entries/entry_table.h"

struct sample_entry {
  const char* name = "";
  file_kind kind = kind_regular;
  file_status status{};
  const char* link_target = nullptr;
  uint32_t target_mode = 0;
  target_state target_ok = target_lost;

  // The entry, valid until the next clear_entries.
  file_entry stored() const {
    return make_entry({name, kind, &status, link_target, target_mode, target_ok});
  }
};
