// A programmer whose descriptor declares no report IDs, through uhid: the
// backend writes hidraw's 0 byte in place of the logic's report ID, which
// uhid hands the device side unchanged, and puts a 0 in front of every input
// report, which comes without an ID.

#include <gtest/gtest.h>

#include "TestDevices.h"
#include "VmFixture.h"
#include "testing/SimKvmProgrammer.h"

namespace {

using namespace vmdev;
using namespace vm;

class Framing : public VmTest {
protected:
    TempDir files{"bramvik-vm"};
};

TEST_F(Framing, WithoutReportIdsTheProgrammerIsFoundAndProgrammedOverUhid)
{
    auto& kvm = AddDevice(MakeProgrammerWithoutIds("UH0001"));
    kvm.Plug();
    ProgramHarness& p = StartProgram();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    TMainForm& f = p.Form();
    // Not on USB: the strings are the HID device's name and unique id.
    EXPECT_EQ(p.DeviceList(), std::vector<std::string>{"KVM Switch Programmer (Serial=UH0001)"});
    EXPECT_EQ(p.Panel(2), "QOV KVM Switch Programmer UH0001");
    ASSERT_NE(f.Device(), nullptr);
    // The lengths as Windows computes them: a report ID byte counted all the same.
    EXPECT_EQ(f.Device()->Caps().InputReportByteLength, 8);
    EXPECT_EQ(f.Device()->Caps().OutputReportByteLength, 64);

    const auto image = RandomImage(48 + 56 * 10 + 30, 41);
    p.ChooseRows("", files.Write("osd.bin", image));
    const std::size_t mark = p.Log().size();
    p.Click(f.InProgButton);

    EXPECT_EQ(p.LogCount("Program OK", mark), 1u) << Seen();
    EXPECT_TRUE(SameImage(kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Image(TargetOsd); }), image));
    EXPECT_EQ(kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Violations(); }),
              std::vector<std::string>{});
    EXPECT_TRUE(kvm.FramingViolations().empty()) << Seen();
    const auto traffic = kvm.Traffic();
    ASSERT_FALSE(traffic.empty());
    for (const auto& r : traffic) {
        if (r.ToDevice) {
            ASSERT_EQ(r.Bytes.size(), 64u) << HexBytes(r.Bytes);
            ASSERT_EQ(r.Bytes[0], 0) << HexBytes(r.Bytes);
        } else {
            ASSERT_EQ(r.Bytes.size(), 7u) << HexBytes(r.Bytes);
        }
    }
}

}  // namespace
