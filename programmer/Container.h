#pragma once
// Firmware containers: a 16-byte header followed by the scrambled image.
// Bramvik only reads them.

#include <array>
#include <cstddef>
#include <cstdint>

// The counter's fixed step before every payload byte. Whatever makes the
// containers uses the same value; with any other value they come out garbled.
inline constexpr std::uint8_t ScramblerAddend = 0x47;

inline constexpr int ContainerKind28 = 28;
inline constexpr int ContainerKind56 = 56;
inline constexpr int ContainerKind300 = 300;

// The refusals of an unpacking.
inline constexpr int ContainerUnknownKind = -1;
inline constexpr int ContainerKindRefused = -2;

struct ContainerHeader {
    static constexpr std::size_t Size = 16;
    static constexpr std::size_t KeyAreaOffset = 4;

    std::array<std::uint8_t, Size> Bytes{};

    // Most significant byte first.
    int Kind() const { return Bytes[0] * 256 + Bytes[1]; }
    // The low four bits only: the key byte's place and the counter's start.
    int KeySelector() const { return Bytes[2] & 0x0F; }
    // The size of the pieces the payload is taken in; it does not change the
    // result, so nothing depends on it.
    int BlockLength() const { return Bytes[3] & 0x0F; }
};

bool IsContainerKind(int kind);
// Which kinds a target chip takes.
bool ContainerKindAccepted(int target, int kind);

// The kind rule on a header alone: 0, ContainerUnknownKind or ContainerKindRefused.
int CheckContainerKind(int target, const ContainerHeader& header);

// Checks a whole container file held in memory for the target. On 0 the
// header and the key byte are set; otherwise the result is ContainerUnknownKind (no complete
// header, an unknown kind, or a key selector past the end of the file) or
// ContainerKindRefused.
int CheckContainer(int target, const std::uint8_t* file, std::size_t size, ContainerHeader& header,
                   std::uint8_t& key);

// Unscrambles len payload bytes into out (which may be in): each byte is xored
// with the key byte and with the counter, which starts at the key selector
// and is advanced by ScramblerAddend before every byte. Its own inverse.
void UnscramblePayload(std::uint8_t key, int keySelector, const std::uint8_t* in, std::size_t len, std::uint8_t* out);
