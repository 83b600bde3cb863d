#include "support/device_numbers.h"

#include <gtest/gtest.h>

namespace {

// One test, since the numbering lasts for the whole process.
TEST(DeviceNumbers, EachDeviceKeepsItsNumberUntilTheyRunOut) {
  uint16_t first = number_of_device(0x801);
  uint16_t second = number_of_device(0xFD00000001ULL);
  EXPECT_NE(first, second);
  EXPECT_NE(first, device_number_overflow);
  EXPECT_NE(second, device_number_overflow);
  for (uint64_t device = 1; device <= 1000; device++) number_of_device(0x100000000ULL + device);
  EXPECT_EQ(number_of_device(0x801), first);
  EXPECT_EQ(number_of_device(0xFD00000001ULL), second);
  EXPECT_EQ(number_of_device(0x100000000ULL + 500), number_of_device(0x100000000ULL + 500));
  EXPECT_NE(number_of_device(0x100000000ULL + 500), number_of_device(0x100000000ULL + 501));
  // Past the last number, every new device gets the overflow number, and
  // the devices numbered before keep theirs.
  for (uint64_t device = 1; device <= 70000; device++) number_of_device(0x200000000ULL + device);
  EXPECT_EQ(number_of_device(0x300000000ULL), device_number_overflow);
  EXPECT_EQ(number_of_device(0x801), first);
  EXPECT_EQ(number_of_device(0x100000000ULL + 500), number_of_device(0x100000000ULL + 500));
}

}  // namespace
