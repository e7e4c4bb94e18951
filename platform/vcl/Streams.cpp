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
    // Nothing but a regular file is opened: a named pipe would hold the GUI
    // thread until a writer comes, and opening a device can do things of its
    // own. The stat spares devices the opening; the descriptor's own fstat
    // decides, since the name may change in between, and O_NONBLOCK keeps a
    // pipe swapped in from blocking the opening itself.
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        FFile = os::FileHandle(os::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (FFile && (::fstat(FFile.Fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
                      ::fcntl(FFile.Fd(), F_SETFL, ::fcntl(FFile.Fd(), F_GETFL) & ~O_NONBLOCK) != 0))
            FFile.Reset();
    }
    if (!FFile) throw EFOpenError(path);
}

std::int64_t TFileStream::Size() const
{
    struct stat st{};
    if (::fstat(FFile.Fd(), &st) != 0) return 0;
    return st.st_size;
}

std::int64_t TFileStream::Read(void* buffer, std::size_t count)
{
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t n = os::Read(FFile.Fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool TFileStream::Seek(std::int64_t offset)
{
    return ::lseek(FFile.Fd(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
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

int TMemoryStream::LoadFromStream(TFileStream& stream)
{
    SetSize(static_cast<std::size_t>(stream.Size()));
    errno = 0;
    const std::int64_t got = stream.Read(FData.data(), FData.size());
    if (got == static_cast<std::int64_t>(FData.size())) return 0;
    const int error = got < 0 && errno != 0 ? errno : ENODATA;
    FData.clear();
    return error;
}

os::FileHandle TMemoryStream::SaveToUnnamedFile() const
{
    int error = 0;
    std::string place;
    os::FileHandle file = os::CreateUnnamedFile(FData.data(), FData.size(), error, place);
    if (!file) throw EFCreateError(place);
    return file;
}
