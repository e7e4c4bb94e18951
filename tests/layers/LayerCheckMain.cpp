// Reads every source's #include lines and reports each one that the layer
// table of docs/architecture.md does not allow.
//
// bramvik_layer_check <source root> <architecture.md>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "tests/layers/LayerRules.h"

namespace fs = std::filesystem;

namespace {

bool IsSource(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".cxx";
}

// Build trees (also ones inside the checkout) and hidden folders hold no sources of ours.
bool Skipped(const fs::path& dir)
{
    const std::string name = dir.filename().string();
    return (!name.empty() && name[0] == '.') || fs::exists(dir / "CMakeCache.txt");
}

// A path from root, or empty when p lies outside it.
std::string FromRoot(const fs::path& root, const fs::path& p)
{
    const fs::path rel = fs::weakly_canonical(p).lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return "";
    return rel.generic_string();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <source root> <architecture.md>\n";
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    std::ifstream doc(argv[2]);
    std::stringstream text;
    text << doc.rdbuf();
    const LayerTable table = LayerTable::FromMarkdown(text.str());
    if (table.Empty()) {
        std::cerr << argv[2] << ": no table under \"## Layers\"\n";
        return 2;
    }

    const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    int files = 0, includes = 0, violations = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (Skipped(it->path())) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        const std::string file = FromRoot(root, it->path());
        ++files;
        std::ifstream in(it->path());
        std::string line;
        for (int lineNo = 1; std::getline(in, line); ++lineNo) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine)) continue;
            ++includes;
            const std::string name = m[2];
            IncludeTarget target{false, name};
            // A file of ours: beside the includer (quoted only), else from the root.
            fs::path found;
            if (m[1] == "\"" && fs::is_regular_file(it->path().parent_path() / name))
                found = it->path().parent_path() / name;
            else if (fs::is_regular_file(root / name))
                found = root / name;
            if (!found.empty()) {
                const std::string rel = FromRoot(root, found);
                if (!rel.empty()) target = IncludeTarget{true, rel};
            }
            if (auto why = IncludeViolation(table, file, target)) {
                std::cout << file << ":" << lineNo << ": " << line << ": " << *why << "\n";
                ++violations;
            }
        }
    }
    std::cout << violations << " include(s) against the layer table, of " << includes << " in " << files
              << " files\n";
    return violations == 0 ? 0 : 1;
}
