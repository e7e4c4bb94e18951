#pragma once
// The figures a benchmark run ends with: each measured value beside the
// target it is held against, printed together once every benchmark has run.

#include <cstdio>
#include <string>
#include <vector>

struct Figure {
    enum class Verdict { Pass, Miss, Info, NotAvailable };

    std::string Name;
    std::string Value;
    // What the value must be to pass; empty for a figure without a target.
    std::string Target;
    Verdict Outcome = Verdict::Info;
    // What the value is made of, or why it is not available.
    std::string Note;
};

// Keeps the figure; a later one of the same name replaces it.
void RecordFigure(Figure figure);
// A figure held against a target: Pass when holds, else Miss.
void RecordTarget(const std::string& name, const std::string& value, const std::string& target, bool holds,
                  const std::string& note = {});
void RecordInfo(const std::string& name, const std::string& value, const std::string& note = {});
void RecordNotAvailable(const std::string& name, const std::string& why);

const std::vector<Figure>& Figures();
void PrintFigures(std::FILE* out);

// "12.34 us": a value with its decimals and unit.
std::string FormatValue(double value, int decimals, const char* unit);
