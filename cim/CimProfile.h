#pragma once
// What makes the window module the CIM utility.

#include <cstdint>

#include "programmer/DeviceProfile.h"

inline constexpr std::uint16_t CimVendorId = 0x0416;
inline constexpr std::uint16_t CimProductId = 0x8249;

extern const DeviceProfile CimProfile;
