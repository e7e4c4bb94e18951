#pragma once
// The harnesses' one option: --screenshots DIR.

#include <cstdio>
#include <filesystem>
#include <string>

// Reads the command line into dir (empty when no screenshots are wanted),
// making the folder and its absolute path. False, after the usage line, on
// anything else.
inline bool ReadScreenshotsOption(int argc, char** argv, std::string& dir)
{
    dir.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshots" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshots DIR]\n", argv[0]);
            return false;
        }
    }
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        dir = std::filesystem::absolute(dir, ec).string();
    }
    return true;
}
