#include "tests/layers/LayerRules.h"

#include <cctype>
#include <sstream>

namespace {

std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The `quoted` parts of a cell.
std::vector<std::string> Quoted(const std::string& cell)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while ((at = cell.find('`', at)) != std::string::npos) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) break;
        parts.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return parts;
}

bool IsQt(const std::string& name)
{
    // <QWidget>, <QtTest>, <QtCore/QObject>
    return name.size() > 1 && name[0] == 'Q' && (std::isupper(static_cast<unsigned char>(name[1])) || name[1] == 't');
}

}  // namespace

LayerTable LayerTable::FromMarkdown(const std::string& text)
{
    LayerTable table;
    std::istringstream in(text);
    std::string line;
    bool inSection = false, inTable = false;
    while (std::getline(in, line)) {
        if (!inSection) {
            inSection = line.rfind("## Layers", 0) == 0;
            continue;
        }
        if (line.rfind("|", 0) != 0) {
            if (inTable || line.rfind("#", 0) == 0) break;
            continue;
        }
        inTable = true;
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < 3) continue;
        const std::vector<std::string> folder = Quoted(cells[0]);
        // The header and its rule line have no quoted folder.
        if (folder.size() != 1) continue;
        LayerRow row;
        row.Folder = folder[0];
        for (const std::string& f : Quoted(cells[1])) row.MayInclude.insert(f);
        row.Every = cells[1].find("every folder") != std::string::npos;
        row.Qt = cells[2].find("Qt") != std::string::npos;
        row.Udev = cells[2].find("libudev") != std::string::npos;
        row.Linux = cells[2].find("<linux/") != std::string::npos;
        table.FRows.push_back(row);
    }
    return table;
}

const LayerRow* LayerTable::RowOf(const std::string& path) const
{
    const LayerRow* best = nullptr;
    for (const LayerRow& row : FRows)
        if (path.rfind(row.Folder, 0) == 0 && (!best || row.Folder.size() > best->Folder.size())) best = &row;
    return best;
}

std::optional<std::string> IncludeViolation(const LayerTable& table, const std::string& file,
                                            const IncludeTarget& target)
{
    const LayerRow* row = table.RowOf(file);
    if (!row) return "no row of the layer table holds " + file;
    if (target.InTree) {
        const LayerRow* to = table.RowOf(target.Name);
        if (!to) return "no row of the layer table holds " + target.Name;
        if (to == row || row->Every || row->MayInclude.count(to->Folder)) return std::nullopt;
        return row->Folder + " may not include " + to->Folder;
    }
    if (IsQt(target.Name) && !row->Qt) return row->Folder + " may not include Qt";
    if (target.Name == "libudev.h" && !row->Udev) return row->Folder + " may not include libudev";
    if (target.Name.rfind("linux/", 0) == 0 && !row->Linux) return row->Folder + " may not include <linux/...>";
    return std::nullopt;
}
