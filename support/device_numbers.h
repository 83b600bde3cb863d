// Small numbers for the distinct device ids of a run, so that an entry
// keeps the device it was found on in two bytes: a listing meets few
// devices, however many entries it holds.
#pragma once
#include <cstdint>

// The number given to every device beyond the first 65535 distinct ones;
// it stands for no device in particular, so nothing may be judged the
// same device by it.
inline constexpr uint16_t device_number_overflow = 0xFFFF;

// The number standing for device, the same one for the whole run.
uint16_t number_of_device(uint64_t device);
