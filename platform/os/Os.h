#pragma once
// The handful of operating-system calls the logic makes, on Linux.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace os {

// Milliseconds of the monotonic clock, wrapping at 2^32.
std::uint32_t GetTickCount();

// The version record the window asks for at start-up. On Linux the major
// version is the kernel release's major number.
struct OSVersionInfo {
    std::uint32_t dwOSVersionInfoSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0;
};
// Fills info and returns true, or returns false and leaves it as it was.
bool GetVersionEx(OSVersionInfo& info);
// Tests put their own answer in place of the system's; an empty function
// restores the real query.
void SetVersionQuery(std::function<bool(OSVersionInfo&)> query);

// The calling thread's last error code (errno values here).
int GetLastError();
void SetLastError(int code);
// The system's text for an error code, trailing blanks and full stops removed;
// empty when the system has no text for it.
std::string SysErrorMessage(int code);

// A file of that name exists; a folder does not count.
bool FileExists(const std::string& path);
bool DeleteFile(const std::string& path);

// Where the unpacked image goes: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::string TempImageDirectory();
// Creates a new private file (mode 0600, created exclusively, never through
// an existing name) in TempImageDirectory() holding the bytes, and returns its
// path. Raises EFCreateError naming the path that failed.
std::string CreateTempImageFile(const std::uint8_t* data, std::size_t size);

}  // namespace os
