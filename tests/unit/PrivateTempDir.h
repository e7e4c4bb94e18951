#pragma once
// A private folder per test for the unpacked images and the test's own files:
// $XDG_RUNTIME_DIR and $TMPDIR point into it while the object lives, so that
// tests running side by side never see each other's files.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class PrivateTempDir {
public:
    PrivateTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/bramvik-test-XXXXXX";
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        FRoot = templ;
        std::filesystem::create_directory(ImageDir());
        std::filesystem::create_directory(FileDir());
        Save("XDG_RUNTIME_DIR", FOldRuntime);
        Save("TMPDIR", FOldTmp);
        ::setenv("XDG_RUNTIME_DIR", ImageDir().c_str(), 1);
        ::setenv("TMPDIR", ImageDir().c_str(), 1);
    }
    ~PrivateTempDir()
    {
        Restore("XDG_RUNTIME_DIR", FOldRuntime);
        Restore("TMPDIR", FOldTmp);
        std::error_code ec;
        std::filesystem::remove_all(FRoot, ec);
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // Where the program puts its unpacked images.
    std::string ImageDir() const { return FRoot + "/run"; }
    // Where a test puts the firmware files it programs.
    std::string FileDir() const { return FRoot + "/files"; }

    // Writes a test file into FileDir() and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const std::string path = FileDir() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The files in ImageDir() now.
    std::vector<std::string> Images() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(ImageDir())) out.push_back(e.path().string());
        return out;
    }

    static std::vector<std::uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static unsigned Mode(const std::string& path)
    {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }

private:
    static void Save(const char* var, std::optional<std::string>& slot)
    {
        const char* v = std::getenv(var);
        if (v) slot = v;
    }
    static void Restore(const char* var, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(var, slot->c_str(), 1);
        else
            ::unsetenv(var);
    }

    std::string FRoot;
    std::optional<std::string> FOldRuntime;
    std::optional<std::string> FOldTmp;
};
