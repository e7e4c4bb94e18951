/*
 * Red sits in the low byte, green and blue above it, and the functions shift and mask one channel
 * out as 0..255: clBlue, 0xFF0000, gives blue 255 and red 0.
 */
#pragma once
#include <cstdint>

// Colours in the framework's blue-green-red order.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWindowText = clBlack;

inline constexpr int ColorRed(TColor c) { return static_cast<int>(c & 0xFF); }
inline constexpr int ColorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int ColorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
