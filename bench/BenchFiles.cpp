/*
 * Makes the benchmarks' inputs: seeded bytes, and containers whose payload is scrambled with the
 * same routine that unpacks it. Files() hands out one shared set, created on first use.
 */
#include "testing/SeededBytes.h"
#include "bench/BenchFiles.h"

#include "programmer/Container.h"

std::vector<std::uint8_t> BenchFiles::RandomBytes(std::size_t n, std::uint32_t seed)
{
    return SeededBytes(n, seed);
}

std::vector<std::uint8_t> BenchFiles::Container(const std::vector<std::uint8_t>& image)
{
    std::vector<std::uint8_t> file(ContainerHeader::Size + image.size());
    file[0] = ContainerKind300 >> 8;
    file[1] = ContainerKind300 & 0xFF;
    const int selector = 3;
    file[2] = selector;
    file[3] = 8;
    for (std::size_t i = ContainerHeader::KeyAreaOffset; i < ContainerHeader::Size; ++i)
        file[i] = static_cast<std::uint8_t>(0x5A + i);
    // Selector 3 picks the fourth byte of the key area, so the loop must have filled it first.
    const std::uint8_t key = file[ContainerHeader::KeyAreaOffset + selector];
    // The scrambling is its own inverse.
    UnscramblePayload(key, selector, image.data(), image.size(), file.data() + ContainerHeader::Size);
    return file;
}

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}
