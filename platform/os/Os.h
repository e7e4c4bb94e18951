#pragma once
// The handful of operating-system calls the logic makes, on Linux.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// The text and the code as the programs show a failure: "Permission denied (D)",
// the code in upper-case hexadecimal.
std::string SysErrorWithCode(int code);

// A file of that name exists; a folder does not count.
bool FileExists(const std::string& path);

// An open descriptor, closed when the handle goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : FFd(fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept : FFd(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int Fd() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    void Reset();
    int Release();

private:
    int FFd = -1;
};

// read(2) through the test seam below: -1 with errno on failure.
std::int64_t Read(int fd, void* buffer, std::size_t count);
// open(2) of a file that exists (no O_CREAT) through the test seam below: the
// descriptor, or -1 with errno.
int Open(const char* path, int flags);

// Where an unpacked image may be made when the system has no memory files:
// $XDG_RUNTIME_DIR and $TMPDIR, those that are set, in that order; else /tmp.
std::vector<std::string> TempImageDirectories();

// A new file that has no name in any folder, holding the bytes, open for this
// process alone (mode 0600): a memory file sealed against any change, or where
// the system makes none an O_TMPFILE file in the first of
// TempImageDirectories() that takes one. Nothing of it outlives the process,
// however that ends. On failure the handle is empty, error holds the system's
// code and place the folder of the last attempt.
FileHandle CreateUnnamedFile(const std::uint8_t* data, std::size_t size, int& error, std::string& place);

// The name through which this process, and no other, opens one of its own
// descriptors anew (with an offset of its own).
std::string OwnDescriptorPath(int fd);

// A write past the process's file-size limit fails with EFBIG instead of
// ending the process (SIGXFSZ ignored). The application object calls it.
void IgnoreFileSizeSignal();

// Test seams: the system calls under the program's file work, for tests that
// make them fail. An empty member uses the system's own.
struct FileCalls {
    std::function<std::int64_t(int fd, void* buffer, std::size_t count)> Read;  // read(2)
    std::function<int(const char* name, unsigned flags)> MemfdCreate;             // memfd_create(2)
    std::function<int(const char* path, int flags)> Open;                         // open(2), no O_CREAT
};
void SetFileCalls(FileCalls calls);

}  // namespace os
