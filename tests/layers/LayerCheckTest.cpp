// The checker itself, run as the ctest entry runs it, on a small tree of its
// own with a table of three layers: wrong-way includes, written from the root
// and relative to the including file, are each reported on their line and
// make it exit non-zero; the same tree without them passes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "testing/TempDir.h"

namespace {

constexpr const char* Table = R"(# A tree of three layers

## Layers

| folder | may include | system headers |
|---|---|---|
| `cim/` | `programmer/`, `platform/os/` | |
| `programmer/` | `platform/os/` | |
| `platform/os/` | nothing | |

## The message loop
)";

struct CheckRun {
    int Status = -1;  // the exit status, -1 when it did not exit
    std::string Out;
};

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CheckRun RunCheck(const TempDir& tree)
{
    const std::string command =
        Quoted(BRAMVIK_LAYER_CHECK) + " " + Quoted(tree.Path()) + " " + Quoted(tree.In("docs/architecture.md"));
    CheckRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) run.Out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    return run;
}

void Write(const TempDir& tree, const std::string& name, const std::string& text)
{
    tree.Write(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Every include here is allowed: down the stack from the root, down the stack
// relative to the includer, beside the includer, and system headers.
void WriteCleanTree(const TempDir& tree)
{
    Write(tree, "docs/architecture.md", Table);
    Write(tree, "platform/os/Os.h", "#pragma once\n#include <string>\n");
    Write(tree, "programmer/DevReader.h", "#pragma once\n#include \"platform/os/Os.h\"\n");
    Write(tree, "programmer/Commands.cpp", "#include \"DevReader.h\"\n#include <vector>\n");
    Write(tree, "programmer/run/Steps.cpp", "#include \"../../platform/os/Os.h\"\n");
    Write(tree, "cim/CimForm.h", "#pragma once\n#include \"programmer/DevReader.h\"\n");
}

TEST(LayerCheck, CleanTreePasses)
{
    TempDir tree("bramvik-layers");
    WriteCleanTree(tree);
    const CheckRun run = RunCheck(tree);
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(run.Out, "0 include(s) against the layer table, of 6 in 5 files\n");
}

TEST(LayerCheck, WrongWayIncludesFromTheRootAndRelativeAreReportedAndFail)
{
    TempDir tree("bramvik-layers");
    WriteCleanTree(tree);
    Write(tree, "programmer/Transport.cpp", "#include <cstdint>\n\n#include \"cim/CimForm.h\"\n");
    Write(tree, "programmer/run/Procedure.cpp", "#include \"../../cim/CimForm.h\"\n");
    // The same file reached through the includer's own folder, one step up.
    Write(tree, "programmer/Discovery.cpp", "// finds the device\n  #  include \"../cim/CimForm.h\"\n");
    const CheckRun run = RunCheck(tree);
    EXPECT_EQ(run.Status, 1) << run.Out;
    for (const char* line : {
             "programmer/Transport.cpp:3: #include \"cim/CimForm.h\": programmer/ may not include cim/\n",
             "programmer/run/Procedure.cpp:1: #include \"../../cim/CimForm.h\": programmer/ may not include cim/\n",
             "programmer/Discovery.cpp:2:   #  include \"../cim/CimForm.h\": programmer/ may not include cim/\n",
             "3 include(s) against the layer table, of 10 in 8 files\n",
         })
        EXPECT_NE(run.Out.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.Out;
}

}  // namespace
