// The keyword table of the quoting styles, shared by option decoding and the
// zotan trailer.
#pragma once
#include <cstdint>

// The style words, ending with a null entry, and their quoting_style values.
extern const char* const quoting_style_words[];
extern const int32_t quoting_style_values[];
