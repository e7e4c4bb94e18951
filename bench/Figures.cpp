/*
 * Collects named results from the benchmarks in one process-wide list and prints them as a table.
 * The functions for a target, plain information or a missing value go through RecordFigure, which
 * keeps names unique. The list is a plain vector with no lock, so recording belongs on one thread.
 */
#include "bench/Figures.h"

#include <algorithm>

namespace {

std::vector<Figure>& Store()
{
    static std::vector<Figure> figures;
    return figures;
}

const char* VerdictText(Figure::Verdict v)
{
    switch (v) {
    case Figure::Verdict::Pass: return "PASS";
    case Figure::Verdict::Miss: return "MISS";
    case Figure::Verdict::Info: return "-";
    case Figure::Verdict::NotAvailable: return "n/a";
    }
    return "?";
}

}  // namespace

void RecordFigure(Figure figure)
{
    auto& figures = Store();
    auto it = std::find_if(figures.begin(), figures.end(), [&](const Figure& f) { return f.Name == figure.Name; });
    // Replaced in place: a benchmark function that the library calls again leaves one row, with
    // the last call's value.
    if (it != figures.end())
        *it = std::move(figure);
    else
        figures.push_back(std::move(figure));
}

void RecordTarget(const std::string& name, const std::string& value, const std::string& target, bool holds,
                  const std::string& note)
{
    RecordFigure({name, value, target, holds ? Figure::Verdict::Pass : Figure::Verdict::Miss, note});
}

void RecordInfo(const std::string& name, const std::string& value, const std::string& note)
{
    RecordFigure({name, value, {}, Figure::Verdict::Info, note});
}

void RecordNotAvailable(const std::string& name, const std::string& why)
{
    RecordFigure({name, "not available", {}, Figure::Verdict::NotAvailable, why});
}

// Refers to the live list; a later RecordFigure can move its elements.
const std::vector<Figure>& Figures()
{
    return Store();
}

void PrintFigures(std::FILE* out)
{
    // Sorted by name, so the numbered figures come in their order whatever
    // order the benchmarks ran in.
    std::vector<Figure> figures = Store();
    // Names compare as text, so a figure numbered 10 would come before 2.
    std::stable_sort(figures.begin(), figures.end(), [](const Figure& a, const Figure& b) { return a.Name < b.Name; });
    std::fprintf(out, "\n%-44s %-16s %-22s %s\n", "figure", "value", "target", "verdict");
    for (const Figure& f : figures) {
        // The widths are minimums: a longer name pushes its row to the right and is not cut.
        std::fprintf(out, "%-44s %-16s %-22s %s\n", f.Name.c_str(), f.Value.c_str(),
                     f.Target.empty() ? "-" : f.Target.c_str(), VerdictText(f.Outcome));
        if (!f.Note.empty()) std::fprintf(out, "    %s\n", f.Note.c_str());
    }
    std::fflush(out);
}

std::string FormatValue(double value, int decimals, const char* unit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, value, unit);
    return buf;
}
