#pragma once
// The CIM device in simulation: it takes every report written to it, keeps
// them in order, and sends back whatever a test tells it to, either at once or
// as the answer to each report it is written.

#include <cstdint>
#include <string>
#include <vector>

#include "testing/SimHidBus.h"

class SimCimDevice : public SimHidDevice {
public:
    // A device with the CIM ids; lengths are report lengths, report ID included.
    explicit SimCimDevice(std::string serial = "1234", std::uint16_t inputLen = 8, std::uint16_t outputLen = 64);

    // Every report written to the device, in order, as written.
    const std::vector<std::vector<std::uint8_t>>& Reports() const { return Written; }

    // Input reports (byte 0 the report ID) sent after each written report,
    // delayMs after it; empty means the device stays silent.
    void AnswerEachWrite(std::vector<std::vector<std::uint8_t>> reports, std::uint32_t delayMs = 0);

    // A write fails with this system error code instead of reaching the
    // device; 0 lets writes through.
    int FailWritesWith = 0;

    bool Write(const std::uint8_t* data, std::size_t size, int& err) override;

protected:
    void OnReport(const std::vector<std::uint8_t>& report) override;

private:
    std::vector<std::vector<std::uint8_t>> FAnswer;
    std::uint32_t FAnswerDelayMs = 0;
};
