#pragma once
// The layer table of docs/architecture.md and the check of one include
// against it, apart from the walk over the tree so that rules can be tried
// on includes that the tree does not hold.

#include <optional>
#include <set>
#include <string>
#include <vector>

struct LayerRow {
    std::string Folder;                // "platform/hid/", with the slash
    std::set<std::string> MayInclude;  // folders of other rows
    bool Every = false;                // may include every folder
    bool Qt = false;
    bool Udev = false;
    bool Linux = false;                // <linux/...>
};

class LayerTable {
public:
    // The first table after the "## Layers" heading of a Markdown text;
    // empty when there is none.
    static LayerTable FromMarkdown(const std::string& text);

    bool Empty() const { return FRows.empty(); }
    std::size_t Size() const { return FRows.size(); }
    // The row of the deepest folder that holds path ("cim/CimForm.cpp");
    // null when no row does.
    const LayerRow* RowOf(const std::string& path) const;

private:
    std::vector<LayerRow> FRows;
};

// What an include names: a file of the tree, by its path from the root, or
// a header from outside, by its name as written between <> or "".
struct IncludeTarget {
    bool InTree = false;
    std::string Name;
};

// Why file may not include target, or nothing when it may.
std::optional<std::string> IncludeViolation(const LayerTable& table, const std::string& file,
                                            const IncludeTarget& target);
