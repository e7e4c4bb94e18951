#pragma once
// Image and container files for the benchmarks, in a private folder of the
// run that goes when the run ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/TempDir.h"

class BenchFiles {
public:
    // Writes the bytes to a file of that name in the folder; returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        return FDir.Write(name, bytes);
    }

    // The same bytes on every machine.
    static std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed);
    // A container of kind 300 (for the USB host and OSD chips) whose payload
    // unpacks to image.
    static std::vector<std::uint8_t> Container(const std::vector<std::uint8_t>& image);

private:
    TempDir FDir{"bramvik-bench"};
};

// The one set of files of the run.
BenchFiles& Files();
