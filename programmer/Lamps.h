#pragma once
#include <cstdint>

#include "platform/vcl/Graphics.h"

// The lamps' colours, 0xRRGGBB; the programs' icons are drawn from them too.
inline constexpr std::uint32_t GrayLampColor = 0x9A9A9A;
inline constexpr std::uint32_t YellowLampColor = 0xF2C200;
inline constexpr std::uint32_t GreenLampColor = 0x1FA82E;
inline constexpr std::uint32_t RedLampColor = 0xD8261F;

// The four lamp pictures: 32 by 32 shaded balls, 24-bit.
const TBitmap& GrayBall();
const TBitmap& YellowBall();
const TBitmap& GreenBall();
const TBitmap& RedBall();
