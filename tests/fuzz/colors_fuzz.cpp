// TARV_COLORS parsing and escape decoding: decoding never writes more than
// it reads, and whatever the value, the slots and rules left behind can be
// used to color names.
#include <cstring>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "fuzz_common.h"
#include "output/colors.h"

static void check_decoding(const std::string& value) {
  for (int equals_ends = 0; equals_ends < 2; equals_ends++) {
    std::vector<char> output(value.size() + 1);
    char* out = output.data();
    const char* in = value.c_str();
    int written = decode_color_escape(&out, &in, equals_ends != 0);
    FUZZ_CHECK(written >= -1);
    FUZZ_CHECK(in >= value.c_str() && in <= value.c_str() + value.size());
    if (written >= 0) {
      FUZZ_CHECK(out == output.data() + written);
      FUZZ_CHECK(written <= in - value.c_str());
    }
  }
}

static void check_color_value(const std::string& value) {
  static color_slot defaults[color_slot_count];
  static bool saved = false;
  if (!saved) {
    memcpy(defaults, color_slots, sizeof defaults);
    saved = true;
  }
  memcpy(color_slots, defaults, sizeof defaults);
  while (color_ext* rule = color_exts) {
    color_exts = rule->next;
    free(rule);
  }
  free(color_text);
  color_text = nullptr;
  settings.use_color = true;
  settings.color_link_as_target = false;
  setenv("TARV_COLORS", value.c_str(), 1);
  load_color_settings();
  // A malformed value leaves its slot set to -1 bytes, which write nothing;
  // the rules are dropped after any failure.
  for (const color_slot& slot : color_slots) FUZZ_CHECK(!slot.text || slot.length >= -1);
  for (color_ext* rule = color_exts; rule; rule = rule->next)
    FUZZ_CHECK(rule->suffix.length >= 0 && rule->sequence.length >= 0);
  static const uint32_t modes[] = {0100644, 0100755, 040755, 0120777, 010644, 0140755, 060644, 020644};
  for (uint32_t mode : modes) {
    start_color("name.tar.gz", mode, target_found);
    start_color("x", mode, target_missing);
    reset_color();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string value = text_of(data, size);
  check_decoding(value);
  check_color_value(value);
  return 0;
}
