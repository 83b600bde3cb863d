// The quoting engine in every style and buffer size: the count never
// depends on the size, nothing is stored past it, and what is stored is a
// prefix of the full result.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "support/quote.h"

static void check_every_size(const char* text, size_t length, quoting_style style,
                             const quote_options* options) {
  size_t count = quote_buffer_in_style(nullptr, 0, text, length, style, options);
  std::vector<char> full(count + 1);
  FUZZ_CHECK(quote_buffer_in_style(full.data(), count + 1, text, length, style, options) == count);
  FUZZ_CHECK(full[count] == '\0');
  const size_t guard = 16;
  for (size_t size = 0; size <= count + 1; size += (size < 64 || size + 2 >= count) ? 1 : size / 2) {
    std::vector<char> buffer(size + guard, static_cast<char>(0xA5));
    FUZZ_CHECK(quote_buffer_in_style(buffer.data(), size, text, length, style, options) == count);
    size_t stored = size < count ? size : count;
    FUZZ_CHECK(memcmp(buffer.data(), full.data(), stored) == 0);
    if (count < size) FUZZ_CHECK(buffer[count] == '\0');
    size_t untouched_from = count < size ? count + 1 : size;
    for (size_t i = untouched_from; i < size + guard; i++)
      FUZZ_CHECK(buffer[i] == static_cast<char>(0xA5));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  use_locale_for(data[0] >> 7);
  auto style = static_cast<quoting_style>(data[0] % 7);
  quote_options options = {style, {}};
  if (data[1] & 1) mark_quoted_char(&options, static_cast<char>(data[2]), 1);
  const char* text = reinterpret_cast<const char*>(data + 3);
  size_t length = size - 3;
  check_every_size(text, length, style, &options);

  // The NUL-terminated form and the slot layer agree with the buffer form.
  std::string terminated = text_of(data + 3, length);
  size_t count = quote_buffer(nullptr, 0, terminated.c_str(), text_is_terminated, &options);
  std::vector<char> expected(count + 1);
  quote_buffer(expected.data(), count + 1, terminated.c_str(), terminated.size(), &options);
  FUZZ_CHECK(strcmp(quote_into_slot(0, terminated.c_str(), &options), expected.data()) == 0);
  return 0;
}
