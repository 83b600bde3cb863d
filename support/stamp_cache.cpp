#include "support/stamp_cache.h"

#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

namespace {

// Direct-mapped by second: a directory's times cluster, so few places
// collide, and a lookup is one probe.
constexpr size_t slot_count = 512;

struct stamp_slot {
  int64_t seconds;
  uint8_t format_number;  // 1 + index into formats; 0: empty
  uint8_t length;
  char text[stamp_memo_text_room];
};

stamp_slot slots[slot_count];

// A listing uses two formats (recent and old times); a third one, or one
// whose text changed, replaces the older of them and forgets its stamps.
constexpr int format_capacity = 2;
char* formats[format_capacity];
int next_replaced = 0;

size_t slot_of(int64_t seconds) {
  uint64_t mixed = static_cast<uint64_t>(seconds) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(mixed >> 55) % slot_count;
}

int find_format(const char* format) {
  for (int i = 0; i < format_capacity; i++)
    if (formats[i] && strcmp(formats[i], format) == 0) return i + 1;
  return 0;
}

int install_format(const char* format) {
  int index = next_replaced;
  next_replaced = (next_replaced + 1) % format_capacity;
  free(formats[index]);
  formats[index] = dup_or_die(format);
  for (stamp_slot& slot : slots)
    if (slot.format_number == index + 1) slot.format_number = 0;
  return index + 1;
}

}  // namespace

const char* recall_stamp(int64_t seconds, const char* format, size_t* length) {
  const stamp_slot& slot = slots[slot_of(seconds)];
  if (slot.format_number == 0 || slot.seconds != seconds) return nullptr;
  if (slot.format_number != find_format(format)) return nullptr;
  *length = slot.length;
  return slot.text;
}

void keep_stamp(int64_t seconds, const char* format, const char* text, size_t length) {
  if (length > stamp_memo_text_room) return;
  int number = find_format(format);
  if (number == 0) number = install_format(format);
  stamp_slot& slot = slots[slot_of(seconds)];
  slot.seconds = seconds;
  slot.format_number = static_cast<uint8_t>(number);
  slot.length = static_cast<uint8_t>(length);
  memcpy(slot.text, text, length);
}
