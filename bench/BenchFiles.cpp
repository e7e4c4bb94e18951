/*
 * Makes the temporary folder the benchmarks put their input files in, and builds the scrambled
 * containers they unpack. Write lists each path it has written so that the destructor can delete
 * the files and then the folder, which rmdir removes only when empty. Files hands out one shared
 * object, made on the first call and destroyed at normal exit.
 */
#include "testing/SeededBytes.h"
#include "bench/BenchFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "programmer/Container.h"

BenchFiles::BenchFiles()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bramvik-bench-XXXXXX";
    // mkdtemp overwrites the six X in place, so templ is the real path only after it.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot create a folder for the benchmark files");
    FDir = templ;
}

BenchFiles::~BenchFiles()
{
    for (const std::string& f : FFiles) ::unlink(f.c_str());
    ::rmdir(FDir.c_str());
}

std::string BenchFiles::Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = FDir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so that an error in flushing the last bytes also throws.
    if (!out) throw std::runtime_error("cannot write " + path);
    FFiles.push_back(path);
    return path;
}

std::vector<std::uint8_t> BenchFiles::RandomBytes(std::size_t n, std::uint32_t seed)
{
    return SeededBytes(n, seed);
}

std::vector<std::uint8_t> BenchFiles::Container(const std::vector<std::uint8_t>& image)
{
    std::vector<std::uint8_t> file(ContainerHeader::Size + image.size());
    file[0] = ContainerKind300 >> 8;
    file[1] = ContainerKind300 & 0xFF;
    const int selector = 3;
    file[2] = selector;
    file[3] = 8;
    for (std::size_t i = ContainerHeader::KeyAreaOffset; i < ContainerHeader::Size; ++i)
        file[i] = static_cast<std::uint8_t>(0x5A + i);
    // Read back from the header, so the payload matches the key the selector points at.
    const std::uint8_t key = file[ContainerHeader::KeyAreaOffset + selector];
    // The scrambling is its own inverse.
    UnscramblePayload(key, selector, image.data(), image.size(), file.data() + ContainerHeader::Size);
    return file;
}

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}
