#pragma once
// The programmer's report protocol: command and status codes, targets and results.

#include <cstdint>

inline constexpr int ReportBufferSize = 128;

// Command codes, byte 2 of a command report.
inline constexpr std::uint8_t CmdDisable = 1;
inline constexpr std::uint8_t CmdEnable = 2;
inline constexpr std::uint8_t CmdInit = 3;
inline constexpr std::uint8_t CmdGetChipID = 4;
inline constexpr std::uint8_t CmdWriteBlock = 6;
inline constexpr std::uint8_t CmdGetCheckSum = 9;

// Status codes, byte 2 of a status report (kind 1).
inline constexpr std::uint8_t StatusAck = 1;
inline constexpr std::uint8_t StatusReady = 2;
inline constexpr std::uint8_t StatusDisabled = 3;
inline constexpr std::uint8_t StatusFail = 4;

// Input report kinds, byte 1 of an input report.
inline constexpr std::uint8_t ReplyKindStatus = 1;
inline constexpr std::uint8_t ReplyKindValue = 3;

// Target codes, byte 1 of a command report.
inline constexpr std::uint8_t TargetNone = 0;  // the enable and disable commands
inline constexpr std::uint8_t TargetOsd = 2;
inline constexpr std::uint8_t TargetUsbHost = 4;
// Codes that no row sends; only the container and chip rules know them.
inline constexpr std::uint8_t TargetCode5 = 5;
inline constexpr std::uint8_t TargetCode6 = 6;
inline constexpr std::uint8_t TargetCode7 = 7;

// The chip ids the programming procedure requires of a target.
inline constexpr int ChipIdUsbHost = 0x2052;      // target 4
inline constexpr int ChipIdOsd = 0x0050;          // target 2
inline constexpr int ChipIdTargets5And7 = 0x2051;
// A target whose rule names no chip id takes whatever the chip reports.
inline constexpr int AnyChip = -1;

// Results.
inline constexpr int ResultOk = 0;
inline constexpr int ResultChecksumMismatch = -10;
inline constexpr int ResultUserBreak = -99;

// Block stream.
inline constexpr int BlockDataLength = 56;
inline constexpr int FirstBlockImageBytes = 48;
inline constexpr int FirstBlockDataLength = 52;
// The largest image whose blocks all get distinct 16-bit numbers.
inline constexpr std::int64_t MaxImageSize = 48 + 56 * 65535LL;

// Wait: six ticks of WaitTimer.
inline constexpr int WaitTicks = 6;
