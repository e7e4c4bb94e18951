#pragma once
// Report lengths from a HID report descriptor, computed the way the Windows
// HID parser fills HIDP_CAPS: for input, output and feature reports, the
// longest report over all report IDs in whole bytes, plus one byte for the
// report ID, which is counted also when the device numbers no reports. A kind
// of report the device does not have gets 0.
//
// The descriptor comes from the device, so it is parsed defensively: every
// item is bounds-checked, sizes, counts and nesting are limited, and anything
// malformed gives zero lengths rather than a guess.

#include <cstddef>
#include <cstdint>

struct HidReportLengths {
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
    // The descriptor declares report IDs, so every report on the wire starts
    // with its ID byte; otherwise reports carry no ID byte at all.
    bool UsesReportIds = false;
    // False when the descriptor was malformed; the lengths are then all 0.
    bool Valid = false;
};

HidReportLengths ParseReportDescriptor(const std::uint8_t* data, std::size_t size);
