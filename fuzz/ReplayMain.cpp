// Runs a fuzz target over saved inputs without libFuzzer, so that the seed
// corpus and every kept finding are replayed by the ordinary test run with
// any compiler. Arguments are files or folders (every file in a folder, in
// name order; a missing folder is no error, as a target may have no findings).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A buffer of exactly the input's length, as libFuzzer gives it.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    std::printf("  %s (%zu bytes)\n", file.c_str(), data.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p = argv[i];
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) count += Replay(f);
        } else if (std::filesystem::exists(p)) {
            count += Replay(p);
        }
    }
    std::printf("%d inputs replayed, all invariants held\n", count);
    return 0;
}
