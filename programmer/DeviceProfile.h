#pragma once
// What makes the window module one program or the other.

#include <cstdint>
#include <string>

inline constexpr std::uint16_t ProgrammerVendorId = 0x5E3A;
inline constexpr std::uint16_t ProgrammerProductId = 0xFF03;
inline constexpr std::uint16_t ExternalProgrammerProductId = 0xFF02;

struct DeviceProfile {
    std::uint16_t VendorId;
    std::uint16_t ProductId;
    // Input report length, report ID included, that the device must declare.
    std::uint16_t InputReportLength;
    // Byte 0 of every command report.
    std::uint8_t CommandReportId;
    // Whether a command step waits for the device's reply (SendCommand);
    // without it the write is the whole step.
    bool ReplyWait;
    const char* ProductLine;
    const char* ProductType;
    int MajorVersion;
    int MinorVersion;
    // Texts of a successful and a failed search.
    const char* ConnectedSuffix;
    const char* NotConnectedStatus;
    const char* NotFoundPanel;
    // Shown in red when another program holds the device for its own command.
    const char* InUseStatus;
    // A search at the end of the countdown may start programming by itself
    // (Auto), and a connection change stops a run in progress.
    bool AutoStartAndBreak;
};

extern const DeviceProfile BramvikProfile;
