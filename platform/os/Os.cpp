/*
 * Wraps the clock, version, error text and file calls of POSIX and glibc for the logic. Two things
 * are kept between calls: the replacement version query, shared by all threads under
 * gVersionMutex, and the last error, separate for each thread. CreateTempImageFile reports failure
 * by exception, whereas FileExists and DeleteFile return false.
 */
#include "platform/os/Os.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/vcl/Exceptions.h"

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

bool FileExists(const std::string& path)
{
    // stat follows links, so a link to a missing file counts as absent.
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string TempImageDirectory()
{
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        // A variable that is set but empty counts as unset.
        if (v && *v) return v;
    }
    return "/tmp";
}

std::string CreateTempImageFile(const std::uint8_t* data, std::size_t size)
{
    std::string dir = TempImageDirectory();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string path;
    int fd = -1;
    // A new name every time, created exclusively and never through an existing
    // name or link, readable by the user alone.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        path = dir + "/bramvik-image-";
        // sizeof counts the closing zero byte, hence the - 1: indices run from 0 to 35.
        for (int i = 0; i < 10; ++i) path += Letters[rd() % (sizeof Letters - 1)];
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A taken name is worth another draw; other errors, such as a missing folder, would just
        // repeat.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EFCreateError(path);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            throw EFCreateError(path);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write as late as close, so the file is complete only after
    // this succeeds.
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        throw EFCreateError(path);
    }
    return path;
}

}  // namespace os
