#include "platform/os/Os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace os {

std::uint32_t GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

namespace {
std::mutex gVersionMutex;
std::function<bool(OSVersionInfo&)> gVersionQuery;

bool KernelVersion(OSVersionInfo& info)
{
    utsname u{};
    if (uname(&u) != 0) return false;
    unsigned major = 0, minor = 0, build = 0;
    // One number is enough: "6.8-rc1" gives 6 and 8 and leaves build at 0. info is written after
    // this check, so a failure leaves it alone.
    if (std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build) < 1) return false;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.dwBuildNumber = build;
    info.dwPlatformId = 2;
    return true;
}

thread_local int tLastError = 0;
}  // namespace

bool GetVersionEx(OSVersionInfo& info)
{
    std::function<bool(OSVersionInfo&)> q;
    {
        // Copied under the lock and called without it, so a query may itself call SetVersionQuery.
        std::lock_guard lock(gVersionMutex);
        q = gVersionQuery;
    }
    return q ? q(info) : KernelVersion(info);
}

void SetVersionQuery(std::function<bool(OSVersionInfo&)> query)
{
    std::lock_guard lock(gVersionMutex);
    gVersionQuery = std::move(query);
}

int GetLastError()
{
    return tLastError;
}

void SetLastError(int code)
{
    tLastError = code;
}

std::string SysErrorMessage(int code)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    std::string s = text ? text : "";
    // For a code it does not know, glibc makes up a text such as "Unknown error 9999"; that counts
    // as none.
    if (s.rfind("Unknown error", 0) == 0) s.clear();
    if (s.size() > 255) s.resize(255);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= 32 || s.back() == '.')) s.pop_back();
    return s;
}

std::string SysErrorWithCode(int code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return SysErrorMessage(code) + " (" + hex + ")";
}

bool FileExists(const std::string& path)
{
    // stat follows links, so a link to a missing file counts as absent.
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Reset();
        FFd = other.Release();
    }
    return *this;
}

void FileHandle::Reset()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

int FileHandle::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

namespace {
std::mutex gCallsMutex;
FileCalls gCalls;
// Read on every block: without a seam in place it costs one load.
std::atomic<bool> gCallsSet{false};

FileCalls CurrentCalls()
{
    if (!gCallsSet.load(std::memory_order_acquire)) return {};
    std::lock_guard lock(gCallsMutex);
    return gCalls;
}

int MakeMemoryFile(const char* name, unsigned flags)
{
    if (auto f = CurrentCalls().MemfdCreate) return f(name, flags);
    return ::memfd_create(name, flags);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Fills a new unnamed file; on failure closes it and leaves the reason in errno.
bool Fill(int fd, const std::uint8_t* data, std::size_t size)
{
    if (::fchmod(fd, 0600) == 0 && WriteAll(fd, data, size)) return true;
    const int e = errno;
    ::close(fd);
    errno = e;
    return false;
}
}  // namespace

void SetFileCalls(FileCalls calls)
{
    std::lock_guard lock(gCallsMutex);
    gCallsSet.store(calls.Read || calls.MemfdCreate || calls.Open, std::memory_order_release);
    gCalls = std::move(calls);
}

std::int64_t Read(int fd, void* buffer, std::size_t count)
{
    if (auto f = CurrentCalls().Read) return f(fd, buffer, count);
    return ::read(fd, buffer, count);
}

int Open(const char* path, int flags)
{
    if (auto f = CurrentCalls().Open) return f(path, flags);
    return ::open(path, flags);
}

std::vector<std::string> TempImageDirectories()
{
    std::vector<std::string> dirs;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string dir = v;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    if (dirs.empty()) dirs.push_back("/tmp");
    return dirs;
}

FileHandle CreateUnnamedFile(const std::uint8_t* data, std::size_t size, int& error, std::string& place)
{
    // A memory file has no name in any folder, so nothing can be planted in
    // its place, swapped between unpacking and sending, or left behind by a
    // signal or a crash; the kernel frees it with the last descriptor.
    int fd = MakeMemoryFile("bramvik-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && Fill(fd, data, size)) {
        // Sealed, not even this user's other programs can change it through
        // /proc. Unsealed it is still out of other users' reach.
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        return FileHandle(fd);
    }
    error = errno;
    place = "memfd:bramvik-image";
    // Without memory files: a file in a folder that is never linked into it
    // (O_EXCL keeps it from ever being given a name).
    for (const std::string& dir : TempImageDirectories()) {
        place = dir;
        fd = ::open(dir.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 && Fill(fd, data, size)) return FileHandle(fd);
        error = errno;
    }
    return {};
}

void IgnoreFileSizeSignal()
{
    // Past RLIMIT_FSIZE the kernel's default for SIGXFSZ ends the process in
    // the middle of a write; ignored, the write fails with EFBIG and the
    // program reports it like any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string OwnDescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace os
