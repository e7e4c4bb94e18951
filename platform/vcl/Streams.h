#pragma once
// File and memory streams. Openings that fail raise the framework's errors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmShareDenyWrite = 0x0020,
};

class TFileStream {
public:
    // Read-only opening; raises EFOpenError when the file is missing or
    // cannot be read (a folder counts as missing).
    TFileStream(const std::string& path, unsigned mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Size() const;
    // Reads up to count bytes; returns how many were read, 0 at the end. A
    // failed read returns -1 and leaves the error in errno.
    std::int64_t Read(void* buffer, std::size_t count);

private:
    int FFd = -1;
};

class TMemoryStream {
public:
    // Reads the whole file; EFOpenError when it cannot be opened, EOutOfMemory
    // when it does not fit in memory.
    void LoadFromFile(const std::string& path);
    void SetSize(std::size_t n);
    std::size_t Size() const { return FData.size(); }
    std::uint8_t* Memory() { return FData.data(); }
    const std::uint8_t* Memory() const { return FData.data(); }

private:
    std::vector<std::uint8_t> FData;
};
