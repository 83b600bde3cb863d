// Small helpers shared by the fuzz targets.
#pragma once
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the fuzzer with a message when an invariant does not hold.
#define FUZZ_CHECK(condition)                                                    \
  do {                                                                           \
    if (!(condition)) {                                                          \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                   \
    }                                                                            \
  } while (0)

// Switches between the C locale and C.UTF-8 by one bit of the input.
inline void use_locale_for(uint8_t selector) {
  static int current = -1;
  int wanted = selector & 1;
  if (wanted == current) return;
  setlocale(LC_ALL, wanted ? "C.UTF-8" : "C");
  current = wanted;
}

// The input up to its first NUL, as a NUL-terminated text.
inline std::string text_of(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  return text.substr(0, text.find('\0'));
}
