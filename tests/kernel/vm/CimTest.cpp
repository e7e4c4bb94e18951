// BramvikCim's one report, as the CIM device receives it over USB.

#include <gtest/gtest.h>

#include "ReportDescriptors.h"
#include "TestDevices.h"
#include "VmFixture.h"
#include "testing/SimCimDevice.h"

namespace {

using namespace vmdev;
using namespace vm;

class Cim : public VmTest {};

TEST_F(Cim, TheEnableReportArrivesAsFiveZeroTwoAndZerosOfTheDevicesOutputLength)
{
    auto& cim = AddDevice(MakeCimGadget("CIM42"));
    cim.Plug();
    ProgramHarness& p = StartProgram(ProgramHarness::Program::Cim);
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    TMainForm& f = p.Form();
    EXPECT_EQ(p.Status(), "QOV CIM CIM42 is connected.") << Seen();
    // ASSERT rather than EXPECT, because the next line dereferences the device.
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_EQ(f.Device()->Caps().OutputReportByteLength, CimOutputReportLength);

    p.Click(f.InProgButton);
    // The click returns when its handler does, which may be before the device side has recorded
    // the report, so the test polls for up to 5 s.
    ASSERT_TRUE(vm::PollUntil([&] { return !cim.OutputReports().empty(); }, 5000)) << Seen();
    // Nothing else follows: the utility waits for no answer and sends once.
    p.RunFor(300);

    std::vector<std::uint8_t> expected(CimOutputReportLength, 0);
    expected[0] = 5;
    expected[2] = 2;
    // Comparing with a list of exactly one report checks the count as well: a second report sent
    // during the 300 ms above fails here, as does one of another length.
    EXPECT_EQ(cim.OutputReports(), std::vector<std::vector<std::uint8_t>>{expected}) << Seen();
    EXPECT_EQ(cim.WithModel<SimCimDevice>([](SimCimDevice& d) { return d.Reports(); }),
              std::vector<std::vector<std::uint8_t>>{expected});
    EXPECT_EQ(p.Status(), "Enable KVM Programmer...");
    EXPECT_TRUE(cim.FramingViolations().empty()) << Seen();
}

}  // namespace
