// The name order of a collating locale against its reference: names made
// from fragments of the input, enough of them for the weight table, are sorted
// by the fast path and by strcoll alone, and both orders must be the same.
#include <clocale>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "support/collation_sort.h"

namespace {

// The locales of the test set-up, picked by the input's first byte; those
// not installed are passed over.
const char* const locales[] = {"en_US.UTF-8", "br_FR.UTF-8", "ha_NG.UTF-8", "uz_UZ.UTF-8",
                               "cs_CZ.UTF-8", "hu_HU.UTF-8", "da_DK.UTF-8", "br_FR"};

const char* text_at(uint32_t index, const void* context) {
  return (*static_cast<const std::vector<std::string>*>(context))[index].c_str();
}

std::vector<sort_item> unsorted(size_t count) {
  std::vector<sort_item> items(count);
  for (size_t i = 0; i < count; i++) items[i] = {0, static_cast<uint32_t>(i)};
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (!setlocale(LC_ALL, locales[data[0] % (sizeof locales / sizeof locales[0])])) return 0;
  bool reverse = data[1] & 1;
  // Fragments split at newlines, NULs dropped; each name joins three of them.
  std::vector<std::string> fragments(1);
  for (size_t i = 2; i < size; i++) {
    if (data[i] == '\n')
      fragments.emplace_back();
    else if (data[i] != '\0')
      fragments.back() += static_cast<char>(data[i]);
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < 1100; i++)
    names.push_back(fragments[i % fragments.size()] + fragments[(i / 3) % fragments.size()] +
                    fragments[(i * 7 / 5) % fragments.size()]);
  std::vector<sort_item> fast = unsorted(names.size()), reference = unsorted(names.size());
  sort_by_collation(fast.data(), fast.size(), {text_at, &names}, reverse);
  sort_by_strcoll(reference.data(), reference.size(), {text_at, &names}, reverse);
  for (size_t i = 0; i < names.size(); i++) FUZZ_CHECK(fast[i].index == reference[i].index);
  return 0;
}
