#pragma once
// Builds firmware containers the way whatever makes them does, written out
// from the format rather than through the program's own unscrambler.

#include <array>
#include <cstdint>
#include <vector>

#include "programmer/Container.h"

struct ContainerSpec {
    std::uint8_t KindHigh = 0x01;
    std::uint8_t KindLow = 0x2C;  // 300, the kind both rows take
    std::uint8_t SelectorByte = 3;
    std::uint8_t LengthByte = 7;
    std::array<std::uint8_t, 12> KeyArea{0x11, 0x22, 0x33, 0x5A, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    std::uint8_t Addend = ScramblerAddend;
};

// The image scrambled for a key selector of 0 to 11.
inline std::vector<std::uint8_t> MakeContainer(const std::vector<std::uint8_t>& image, const ContainerSpec& spec = {})
{
    std::vector<std::uint8_t> out;
    out.reserve(16 + image.size());
    for (std::uint8_t b : {spec.KindHigh, spec.KindLow, spec.SelectorByte, spec.LengthByte}) out.push_back(b);
    for (std::uint8_t b : spec.KeyArea) out.push_back(b);
    const int s = spec.SelectorByte & 0x0F;
    const std::uint8_t key = spec.KeyArea.at(static_cast<std::size_t>(s));
    for (std::size_t i = 0; i < image.size(); ++i) {
        const auto counter = static_cast<std::uint8_t>(s + (i + 1) * spec.Addend);
        out.push_back(static_cast<std::uint8_t>(image[i] ^ key ^ counter));
    }
    return out;
}

inline std::vector<std::uint8_t> PatternImage(std::size_t size, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> v(size);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}
