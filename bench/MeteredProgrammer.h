#pragma once
// The simulated KVM programmer with its own work timed apart: every report it
// takes (decoding, checking, storing the block, scheduling the answer) is
// measured, so that the host's cost is the whole run less this.

#include <chrono>
#include <cstdint>

#include "bench/InstructionCounter.h"
#include "testing/SimKvmProgrammer.h"

class MeteredKvmProgrammer : public SimKvmProgrammer {
public:
    explicit MeteredKvmProgrammer(const InstructionCounter* counter = nullptr) : SimKvmProgrammer("BENCH01"), FCounter(counter) {}

    bool Write(const std::uint8_t* data, std::size_t size, int& err) override
    {
        const std::uint64_t i0 = FCounter ? FCounter->Read() : 0;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = SimKvmProgrammer::Write(data, size, err);
        DeviceTime += std::chrono::steady_clock::now() - t0;
        if (FCounter) DeviceInstructions += FCounter->Read() - i0;
        ++Reports;
        return ok;
    }

    void ResetMeter()
    {
        DeviceTime = {};
        DeviceInstructions = 0;
        Reports = 0;
    }

    std::chrono::nanoseconds DeviceTime{};
    std::uint64_t DeviceInstructions = 0;
    std::uint64_t Reports = 0;

private:
    const InstructionCounter* FCounter;
};
