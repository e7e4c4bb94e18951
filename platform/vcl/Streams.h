#pragma once
// File and memory streams. Openings that fail raise the framework's errors;
// reads that fail are reported to the caller, never taken for the file's end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/Os.h"

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmShareDenyWrite = 0x0020,
};

class TFileStream {
public:
    // Read-only opening that never waits. Raises EFOpenError when the file is
    // missing or cannot be read, or is not a regular file once links are
    // followed (a folder, a named pipe, a device).
    TFileStream(const std::string& path, unsigned mode);

    std::int64_t Size() const;
    // Reads up to count bytes; returns how many were read, fewer only at the
    // end of the file, 0 there. A failed read returns -1 and leaves the error
    // in errno, also when part of the bytes had come in.
    std::int64_t Read(void* buffer, std::size_t count);
    // Moves the reading position to offset bytes from the start; false (errno
    // set) when the system refuses.
    bool Seek(std::int64_t offset);

private:
    os::FileHandle FFile;
};

class TMemoryStream {
public:
    // Reads the whole file of a stream just opened, as long as it measures
    // now. Returns 0, or the system's code of the failed read (ENODATA when
    // the file gave fewer bytes than that); the stream then holds nothing.
    // EOutOfMemory when it does not fit in memory.
    [[nodiscard]] int LoadFromStream(TFileStream& stream);
    // Writes the bytes to a new file that has no name in any folder
    // (os::CreateUnnamedFile) and returns it. Raises EFCreateError naming the
    // last place tried when none can be made.
    os::FileHandle SaveToUnnamedFile() const;
    void SetSize(std::size_t n);
    std::size_t Size() const { return FData.size(); }
    std::uint8_t* Memory() { return FData.data(); }
    const std::uint8_t* Memory() const { return FData.data(); }

private:
    std::vector<std::uint8_t> FData;
};
