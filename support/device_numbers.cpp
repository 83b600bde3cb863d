#include "support/device_numbers.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

namespace {

uint64_t* devices = nullptr;  // by number
size_t device_count = 0;
size_t device_capacity = 0;
// Open addressing over the numbers: 0 marks a free slot, else number + 1.
uint32_t* slots = nullptr;
size_t slot_mask = 0;
uint16_t last_number = device_number_overflow;

size_t slot_of(uint64_t device) {
  return static_cast<size_t>((device * 0x9E3779B97F4A7C15ULL) >> 32) & slot_mask;
}

void place(uint16_t number) {
  size_t slot = slot_of(devices[number]);
  while (slots[slot] != 0) slot = (slot + 1) & slot_mask;
  slots[slot] = static_cast<uint32_t>(number) + 1;
}

// Keeps the slot table at most half full, so searches stay short.
void make_room() {
  if (device_count == device_capacity) {
    device_capacity = device_capacity ? device_capacity * 2 : 8;
    devices = static_cast<uint64_t*>(realloc_or_die(devices, device_capacity * sizeof *devices));
  }
  if (2 * (device_count + 1) <= slot_mask + 1) return;
  size_t slot_count = slot_mask ? 2 * (slot_mask + 1) : 16;
  free(slots);
  slots = static_cast<uint32_t*>(alloc_or_die(slot_count * sizeof *slots));
  memset(slots, 0, slot_count * sizeof *slots);
  slot_mask = slot_count - 1;
  for (size_t number = 0; number < device_count; number++) place(static_cast<uint16_t>(number));
}

}  // namespace

// The last number found answers most calls: members of one directory
// almost always share its device.
uint16_t number_of_device(uint64_t device) {
  if (last_number < device_count && devices[last_number] == device) return last_number;
  if (slots) {
    for (size_t slot = slot_of(device); slots[slot] != 0; slot = (slot + 1) & slot_mask) {
      uint16_t number = static_cast<uint16_t>(slots[slot] - 1);
      if (devices[number] == device) return last_number = number;
    }
  }
  if (device_count == device_number_overflow) return device_number_overflow;
  make_room();
  uint16_t number = static_cast<uint16_t>(device_count++);
  devices[number] = device;
  place(number);
  return last_number = number;
}
