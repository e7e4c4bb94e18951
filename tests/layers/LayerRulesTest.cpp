// The layer table of docs/architecture.md applied to includes, allowed and
// planted ones: the doors to Qt, libudev and the kernel's headers, the
// direction of the stack, and testing/ kept out of the programs.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/layers/LayerRules.h"

namespace {

const LayerTable& Table()
{
    static const LayerTable table = [] {
        std::ifstream in(BRAMVIK_ARCHITECTURE_MD);
        std::stringstream text;
        text << in.rdbuf();
        return LayerTable::FromMarkdown(text.str());
    }();
    return table;
}

struct Case {
    const char* File;
    const char* Include;  // a path of the tree, or <name> from outside
    bool Allowed;
};

IncludeTarget Target(const std::string& include)
{
    if (include.front() == '<') return {false, include.substr(1, include.size() - 2)};
    return {true, include};
}

class LayerRule : public ::testing::TestWithParam<Case> {};

TEST_P(LayerRule, IncludeIsJudgedByTheTable)
{
    ASSERT_FALSE(Table().Empty()) << BRAMVIK_ARCHITECTURE_MD << " has no layer table";
    const Case& c = GetParam();
    const auto why = IncludeViolation(Table(), c.File, Target(c.Include));
    EXPECT_EQ(!why.has_value(), c.Allowed) << c.File << " -> " << c.Include << ": " << why.value_or("allowed");
}

INSTANTIATE_TEST_SUITE_P(
    Includes, LayerRule,
    ::testing::Values(
        // Down the stack.
        Case{"programs/bramvik/main.cpp", "programmer/BramvikForm.h", true},
        Case{"programs/bramvik/main.cpp", "platform/qt/QtProgram.h", true},
        Case{"cim/CimForm.cpp", "programmer/DevReader.h", true},
        Case{"programmer/Transport.cpp", "platform/hid/HidController.h", true},
        Case{"platform/hid/linux/HidrawHandle.cpp", "platform/hid/HidBackend.h", true},
        Case{"platform/vcl/Streams.cpp", "platform/os/Os.h", true},
        Case{"programmer/Commands.cpp", "programmer/DevReader.h", true},
        Case{"programmer/Commands.cpp", "<vector>", true},
        Case{"platform/os/Os.cpp", "<unistd.h>", true},
        // Up the stack, or sideways past the stack.
        Case{"programmer/Commands.cpp", "cim/CimProfile.h", false},
        Case{"platform/os/Os.cpp", "platform/vcl/Exceptions.h", false},
        Case{"platform/vcl/Forms.cpp", "platform/hid/HidController.h", false},
        Case{"platform/hid/HidController.cpp", "platform/hid/linux/LinuxHidBackend.h", false},
        Case{"platform/hid/HidController.cpp", "programmer/DevReader.h", false},
        Case{"programmer/Commands.cpp", "platform/qt/QtView.h", false},
        Case{"programs/bramvik/main.cpp", "platform/hid/linux/LinuxHidBackend.h", false},
        // The doors to Qt, libudev and the kernel's headers.
        Case{"platform/qt/QtView.cpp", "<QWidget>", true},
        Case{"programmer/Commands.cpp", "<QWidget>", false},
        Case{"programs/bramvik/main.cpp", "<QtCore/QObject>", false},
        Case{"platform/vcl/MessageLoop.cpp", "<QTimer>", false},
        Case{"platform/hid/linux/UdevDevices.cpp", "<libudev.h>", true},
        Case{"platform/hid/linux/HidrawHandle.cpp", "<linux/hidraw.h>", true},
        Case{"platform/hid/ReportDescriptor.cpp", "<linux/hidraw.h>", false},
        Case{"programmer/Discovery.cpp", "<libudev.h>", false},
        Case{"platform/qt/QtView.cpp", "<libudev.h>", false},
        // The simulation serves tests and tools only.
        Case{"tests/unit/DiscoveryTest.cpp", "testing/SimHidBus.h", true},
        Case{"tools/BramvikHarness.cpp", "testing/SimHidBus.h", true},
        Case{"fuzz/FuzzWorld.h", "testing/SimMessageLoop.h", true},
        Case{"bench/SimWorld.cpp", "testing/SimKvmProgrammer.h", true},
        Case{"programs/bramvik/main.cpp", "testing/SimHidBus.h", false},
        Case{"programmer/Discovery.cpp", "testing/SimHidBus.h", false},
        Case{"testing/SimHidBus.cpp", "tests/unit/WindowFixture.h", false},
        // A folder the table does not know is an error, not a free pass.
        Case{"newfolder/Thing.cpp", "<vector>", false}));

}  // namespace
