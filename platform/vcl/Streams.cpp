/*
 * Reads regular files through a descriptor and loads whole files into memory, turning open and
 * allocation failures into the framework's exceptions.
 */
#include "platform/vcl/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/vcl/Exceptions.h"

TFileStream::TFileStream(const std::string& path, unsigned /*mode*/)
{
    // Linux has no share modes; the opening is read-only and that is all.
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    // Opening a folder read-only succeeds on Linux, so the file type is checked as well. The
    // descriptor is closed here because the destructor does not run when a constructor throws.
    if (FFd >= 0 && (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(FFd);
        FFd = -1;
    }
    if (FFd < 0) throw EFOpenError(path);
}

TFileStream::~TFileStream()
{
    if (FFd >= 0) ::close(FFd);
}

std::int64_t TFileStream::Size() const
{
    struct stat st{};
    if (::fstat(FFd, &st) != 0) return 0;
    return st.st_size;
}

std::int64_t TFileStream::Read(void* buffer, std::size_t count)
{
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // One read may deliver less than asked, so the loop goes on until the buffer is full or
        // the file ends.
        ssize_t n = ::read(FFd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already read are reported first; -1 means that nothing was read.
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

void TMemoryStream::SetSize(std::size_t n)
{
    try {
        FData.resize(n);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    std::int64_t size = f.Size();
    SetSize(static_cast<std::size_t>(size));
    std::int64_t got = f.Read(FData.data(), FData.size());
    if (got < 0) got = 0;
    // Cuts the buffer to what was read, in case the file shrank after its size was taken.
    FData.resize(static_cast<std::size_t>(got));
}
