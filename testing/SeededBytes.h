#pragma once
// Deterministic pseudo-random bytes (xorshift32): the same image on every
// machine and in every run, for tests, benchmarks and the VM test.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> SeededBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = seed ? seed : 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return v;
}
