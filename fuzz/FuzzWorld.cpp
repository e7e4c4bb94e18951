/*
 * Builds one process-wide world whose temporary root holds inputs under in/ and a run folder for
 * images. The constructor points both environment variables at that run folder, so Get() has to
 * come before fuzzed code looks them up. Setup and write errors abort the process, while Read and
 * Mode turn failure into an empty or zero result.
 */
#include "FuzzWorld.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

FuzzWorld& FuzzWorld::Get()
{
    static FuzzWorld world;
    return world;
}

namespace {

// A fuzzer that cannot keep its files has nothing to run on.
[[noreturn]] void Fatal(const std::exception& e)
{
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
}

TempDir MakeRoot()
{
    try {
        return TempDir("bramvik-fuzz");
    } catch (const std::exception& e) {
        Fatal(e);
    }
}

}  // namespace

FuzzWorld::FuzzWorld() : FRoot(MakeRoot()), FImageDir(FRoot.MakeFolder("run"))
{
    ::setenv("XDG_RUNTIME_DIR", FImageDir.c_str(), 1);
    ::setenv("TMPDIR", FImageDir.c_str(), 1);
}

FuzzWorld::~FuzzWorld() = default;

std::string FuzzWorld::WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) const
{
    try {
        return FRoot.Write("in/" + name, data, size);
    } catch (const std::exception& e) {
        Fatal(e);
    }
}

std::vector<std::string> FuzzWorld::Images() const
{
    std::vector<std::string> out;
    // The iterator promises no order, so the paths come back unsorted.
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
    // Drops the file type bits: 0100600 gives 0600.
    return st.st_mode & 07777;
}
