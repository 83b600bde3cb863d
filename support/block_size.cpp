// Block size selection: a human-readable word, or a positive number with an
// optional unit suffix, from an option or the environment.
#include "support/block_size.h"

#include <error.h>

#include <cstdint>
#include <cstdlib>

#include "support/keywords.h"
#include "support/messages.h"

namespace {

const char* const block_size_words[] = {"human-readable", "si", nullptr};
const int32_t block_size_values[] = {-1024, -1000};

const char block_size_suffixes[] = "eEgGkKmMpPtTyYzZ0";

constexpr int exit_bad_block_size = 2;

}  // namespace

int32_t fallback_block_size() {
  return getenv("POSIXLY_CORRECT") ? 512 : 1024;
}

scan_status parse_block_size(const char* text, int32_t* out) {
  if (!text) {
    text = getenv("BLOCK_SIZE");
    if (!text) {
      *out = fallback_block_size();
      return scan_ok;
    }
  }
  int word = match_keyword(text, block_size_words, block_size_values, sizeof(int32_t));
  if (word >= 0) {
    *out = block_size_values[word];
    return scan_ok;
  }
  char* end;
  uint32_t value;
  scan_status status = xstrtoul(text, &end, 0, &value, block_size_suffixes);
  if (status != scan_ok) return status;
  if (*end != '\0') return scan_bad_suffix;
  if (value > INT32_MAX) return scan_overflow;
  *out = static_cast<int32_t>(value);
  return scan_ok;
}

// A zero result, whether parsed or left over from a failure, is replaced by
// the default, so *out is always usable when this returns. Each message is
// one catalogue entry, so that a translation words the whole sentence.
void resolve_block_size(const char* text, bool report_failure, int32_t* out) {
  scan_status status = parse_block_size(text, out);
  if (*out == 0) {
    *out = fallback_block_size();
    status = scan_invalid;
  }
  if (status == scan_ok || !report_failure) return;
  error(exit_bad_block_size, 0,
        status == scan_invalid      ? _("invalid block size `%s'")
        : status == scan_bad_suffix ? _("invalid character following block size `%s'")
                                    : _("block size `%s' too large"),
        text);
}
