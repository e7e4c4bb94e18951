#pragma once
// Where an unpacked image could be seen from outside the program: open
// descriptors of a process, as /proc shows them. The image has no name in any
// folder, so this is the only place it shows at all.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// What the open descriptors of a process (0: this one) that hold an unpacked
// image point at: the program's memory file, or a file made with O_TMPFILE
// (a "#<inode>" that was never linked into its folder).
inline std::vector<std::string> OpenImageDescriptors(pid_t pid = 0)
{
    namespace fs = std::filesystem;
    const std::string dir = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (ec) continue;
        const bool memoryFile = target.rfind("/memfd:bramvik-image", 0) == 0;
        const bool unlinked = target.find("/#") != std::string::npos && target.size() > 10 &&
                              target.compare(target.size() - 10, 10, " (deleted)") == 0;
        if (memoryFile || unlinked) out.push_back(target);
    }
    return out;
}
