// Reads every source's #include lines and reports each one that the layer
// table of docs/architecture.md does not allow.
//
// bramvik_layer_check <source root> <architecture.md>

#include <filesystem>
#include <fstream>
#include <iostream>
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

// The delimiter ('<' or '"') and the name of an #include line; false for any other line.
bool ReadInclude(const std::string& line, char& open, std::string& name)
{
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
    open = line[i];
    const std::size_t end = line.find(open == '<' ? '>' : '"', i + 1);
    if (end == std::string::npos) return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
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
            char open = 0;
            std::string name;
            if (!ReadInclude(line, open, name)) continue;
            ++includes;
            IncludeTarget target{false, name};
            // A file of ours: beside the includer (quoted only), else from the root.
            fs::path found;
            if (open == '"' && fs::is_regular_file(it->path().parent_path() / name))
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
