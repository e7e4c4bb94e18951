/*
 * Adds two test controls to the simulated HID device: a forced write error, and a fixed set of
 * reports sent back after each accepted write.
 */
#include "testing/SimCimDevice.h"

#include "cim/CimProfile.h"

SimCimDevice::SimCimDevice(std::string serial, std::uint16_t inputLen, std::uint16_t outputLen)
    : SimHidDevice(MakeHidInfo(CimVendorId, CimProductId, "CIM Device", std::move(serial), inputLen, outputLen))
{
}

void SimCimDevice::AnswerEachWrite(std::vector<std::vector<std::uint8_t>> reports, std::uint32_t delayMs)
{
    FAnswer = std::move(reports);
    FAnswerDelayMs = delayMs;
}

bool SimCimDevice::Write(const std::uint8_t* data, std::size_t size, int& err)
{
    // A forced failure returns before the base class, so the report is neither recorded nor
    // answered.
    if (FailWritesWith != 0) {
        err = FailWritesWith;
        return false;
    }
    return SimHidDevice::Write(data, size, err);
}

void SimCimDevice::OnReport(const std::vector<std::uint8_t>&)
{
    for (const auto& r : FAnswer) SendReport(r, FAnswerDelayMs);
}
