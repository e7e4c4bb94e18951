#pragma once
// Report descriptors of the devices that the VM test makes, written out byte
// by byte as a device's firmware would carry them.

#include <cstdint>
#include <vector>

namespace vmdev {

// A vendor-defined device with inputCount data bytes in and outputCount out,
// under one report ID (reportId 0: the device uses no report IDs).
std::vector<std::uint8_t> VendorReportDescriptor(std::uint8_t reportId, int inputCount, int outputCount);

// The KVM programmer: report ID 4, 7 data bytes in (8 with the ID), 63 out (64).
std::vector<std::uint8_t> ProgrammerReportDescriptor();
// The same device shape without report IDs.
std::vector<std::uint8_t> ProgrammerReportDescriptorWithoutIds();
// The CIM device: report ID 5, 7 data bytes in, 31 out: an output length that
// differs from the programmer's, so that a write of the wrong length shows.
std::vector<std::uint8_t> CimReportDescriptor();
inline constexpr int CimOutputReportLength = 32;
// A plain boot keyboard: 8-byte input report, 1-byte LED output report.
std::vector<std::uint8_t> KeyboardReportDescriptor();
// A plain boot mouse: three buttons and X/Y in a 3-byte input report.
std::vector<std::uint8_t> MouseReportDescriptor();

}  // namespace vmdev
