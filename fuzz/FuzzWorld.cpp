/*
 * Gives the fuzz targets one window and one private folder per process. Inputs and unpacked images
 * have separate subfolders, so Images lists only what was put in the image folder. The folder
 * outlives a single input, so a target has to delete its images before the next one is counted.
 */
#include "FuzzWorld.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

FuzzWorld& FuzzWorld::Get()
{
    static FuzzWorld world;
    return world;
}

// The form and the other members are constructed before this body, so they do not yet see the
// changed environment.
FuzzWorld::FuzzWorld()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/bramvik-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so templ holds the real path afterwards.
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    FRoot = templ;
    FInputDir = FRoot + "/in";
    FImageDir = FRoot + "/run";
    std::filesystem::create_directory(FInputDir);
    std::filesystem::create_directory(FImageDir);
    ::setenv("XDG_RUNTIME_DIR", FImageDir.c_str(), 1);
    ::setenv("TMPDIR", FImageDir.c_str(), 1);
}

FuzzWorld::~FuzzWorld()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FRoot, ec);
}

std::string FuzzWorld::WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) const
{
    const std::string path = FInputDir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, as buffered bytes may fail to reach the file only then.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::vector<std::string> FuzzWorld::Images() const
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(FImageDir)) out.push_back(e.path().string());
    return out;
}

std::vector<std::uint8_t> FuzzWorld::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned FuzzWorld::Mode(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // The mask drops the file type: a regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}
