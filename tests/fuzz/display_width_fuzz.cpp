// display_width never fails when invalid and unprintable text is counted,
// and the hiding pass of name output leaves only text whose width is what
// it reported.
#include <cstring>

#include "driver/settings.h"
#include "fuzz_common.h"
#include "output/names.h"
#include "support/display_width.h"
#include "tests/output/stdout_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  use_locale_for(data[0]);
  int flags = (data[0] >> 1) & 3;
  const char* text = reinterpret_cast<const char*>(data + 1);
  int length = static_cast<int>(size - 1);
  int width = display_width(text, length, flags);
  FUZZ_CHECK(width >= -1);
  int counted = display_width(text, length, width_count_invalid | width_count_unprintable);
  FUZZ_CHECK(counted >= 0);
  if (width >= 0) FUZZ_CHECK(width == counted);

  static quote_options literal = {style_literal, {}};
  settings.hide_control_chars = true;
  std::string name = text_of(data + 1, size - 1);
  int shown = 0;
  std::string written =
      captured_stdout([&] { shown = quote_and_measure(true, name.c_str(), &literal); });
  FUZZ_CHECK(written.size() <= name.size());
  FUZZ_CHECK(display_width(written.data(), static_cast<int>(written.size()), 0) == shown);
  return 0;
}
