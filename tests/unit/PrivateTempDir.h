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
#include <string>
#include <vector>

#include "testing/TempDir.h"

class PrivateTempDir {
public:
    PrivateTempDir() : FImageDir(FRoot.MakeFolder("run")), FFileDir(FRoot.MakeFolder("files"))
    {
        Save("XDG_RUNTIME_DIR", FOldRuntime);
        Save("TMPDIR", FOldTmp);
        ::setenv("XDG_RUNTIME_DIR", FImageDir.c_str(), 1);
        ::setenv("TMPDIR", FImageDir.c_str(), 1);
    }
    ~PrivateTempDir()
    {
        Restore("XDG_RUNTIME_DIR", FOldRuntime);
        Restore("TMPDIR", FOldTmp);
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // Where the program puts its unpacked images.
    const std::string& ImageDir() const { return FImageDir; }
    // Where a test puts the firmware files it programs.
    const std::string& FileDir() const { return FFileDir; }

    // Writes a test file into FileDir() and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        return FRoot.Write("files/" + name, bytes);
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

    TempDir FRoot{"bramvik-test"};
    std::string FImageDir;
    std::string FFileDir;
    std::optional<std::string> FOldRuntime;
    std::optional<std::string> FOldTmp;
};
