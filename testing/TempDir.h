#pragma once
// A private folder for a test, a tool, a fuzzer or a benchmark: made with mode
// 0700 under $TMPDIR (else /tmp) and removed, with everything in it, when the
// object goes. Runs side by side never see each other's files.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class TempDir {
public:
    // A new folder named <prefix>-XXXXXX; throws std::system_error with the
    // cause when it cannot be made.
    explicit TempDir(const std::string& prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(templ.data()))
            throw std::system_error(errno, std::generic_category(), "cannot create the folder " + templ);
        FPath = std::move(templ);
    }
    ~TempDir() { Remove(); }

    TempDir(TempDir&& other) noexcept : FPath(std::exchange(other.FPath, {})) {}
    TempDir& operator=(TempDir&& other) noexcept
    {
        if (this != &other) {
            Remove();
            FPath = std::exchange(other.FPath, {});
        }
        return *this;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // The path of name inside the folder (nothing is made).
    std::string In(const std::string& name) const { return FPath + "/" + name; }

    // Makes the folder name inside (and those on the way); returns its path.
    std::string MakeFolder(const std::string& name) const
    {
        const std::string path = In(name);
        std::filesystem::create_directories(path);
        return path;
    }

    // Writes the bytes to the file name inside, replacing what was there and
    // making the folders on the way; returns its path. Throws
    // std::runtime_error when the file cannot be written.
    std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) const
    {
        const std::string path = In(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path);
        return path;
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        return Write(name, bytes.data(), bytes.size());
    }

    // Removes everything inside; the folder itself stays.
    void Clear() const
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(FPath, ec)) std::filesystem::remove_all(e.path(), ec);
    }

private:
    void Remove() noexcept
    {
        if (FPath.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }

    std::string FPath;
};
