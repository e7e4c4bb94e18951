// Programming through the real stack: every command report goes through
// hidraw, usbhid and the gadget's OUT endpoint to the device side, every
// answer back through the IN endpoint and the backend's reader thread.

#include <gtest/gtest.h>

#include "TestDevices.h"
#include "VmFixture.h"
#include "testing/SimKvmProgrammer.h"
#include "tests/unit/ContainerBuilder.h"

namespace {

using namespace vmdev;
using namespace vm;

// Fixture for whole runs through the form. The static helpers read the simulated programmer's
// state back, so a test can compare what reached the chips with the files it chose.
class Programming : public VmTest {
protected:
    struct Row {
        TCheckBox* Box;
        TComboBox* File;
        TImage* Lamp;
    };

    static std::vector<std::uint8_t> Chip(KernelHidDevice& kvm, std::uint8_t target)
    {
        // The lambda returns by value, so the caller gets a copy of the chip's bytes that later
        // runs cannot change.
        return kvm.WithModel<SimKvmProgrammer>([target](SimKvmProgrammer& m) { return m.Image(target); });
    }
    static std::vector<std::string> Violations(KernelHidDevice& kvm)
    {
        // Joins two sources, the model's own violations and the device's framing violations, so
        // one comparison with an empty list covers both.
        auto v = kvm.WithModel<SimKvmProgrammer>([](SimKvmProgrammer& m) { return m.Violations(); });
        for (auto& f : kvm.FramingViolations()) v.push_back(f);
        return v;
    }

    // A member rather than a local: TearDown resets the program before the fixture's members are
    // destroyed, so this object outlives the program that was given its paths.
    TempDir files{"bramvik-vm"};
};

TEST_F(Programming, RawImagesAndContainersReachTheUsbHostAndOsdChipsByteForByte)
{
    auto& kvm = AddDevice(MakeProgrammerGadget("VM0815"));
    kvm.Plug();
    ProgramHarness& p = StartProgram();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    TMainForm& f = p.Form();

    // Sizes with a remainder block and without one.
    const auto hostRaw = RandomImage(48 + 56 * 40 + 17, 11);
    const auto osdImage = RandomImage(48 + 56 * 25, 12);
    // 1000 - 48 = 952 = 17 * 56 ends on a full block, while 333 - 48 = 285 = 5 * 56 + 5 leaves 5
    // bytes. The second case thus swaps which row has the remainder.
    const auto hostImage = RandomImage(1000, 13);
    const auto osdRaw = RandomImage(333, 14);
    struct Case {
        std::string HostFile, OsdFile;
        // The bytes expected in the chip: for a container this is the image inside it, not the
        // file's content.
        const std::vector<std::uint8_t>*HostBytes, *OsdBytes;
    };
    const Case cases[] = {
        {files.Write("host.bin", hostRaw), files.Write("fw.osd", MakeContainer(osdImage)), &hostRaw, &osdImage},
        {files.Write("fw.usb", MakeContainer(hostImage)), files.Write("osd.hex", osdRaw), &hostImage, &osdRaw},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE("USB Host: " + c.HostFile + ", OSD: " + c.OsdFile);
        p.ChooseRows(c.HostFile, c.OsdFile);
        ASSERT_TRUE(f.InProgButton->Enabled()) << Seen();
        // The log keeps growing over both cases; without the mark the second would also count the
        // first one's two "Program OK" lines.
        const std::size_t mark = p.Log().size();
        p.Click(f.InProgButton);

        EXPECT_EQ(p.LogCount("Program OK", mark), 2u) << Seen();
        EXPECT_EQ(p.Log().back(), "Program OK") << Seen();
        EXPECT_EQ(p.Status(), "Program OK");
        EXPECT_TRUE(f.Image1->Picture() == f.Green_Image->Picture()) << "USB Host lamp not green";
        EXPECT_TRUE(f.Image5->Picture() == f.Green_Image->Picture()) << "OSD lamp not green";
        EXPECT_FALSE(f.BreakButton->Visible());
        EXPECT_TRUE(f.InProgButton->Enabled());
        // The second case's images are shorter (1000 after 2305 bytes, 333 after 1448), and sizes
        // are compared too, so a tail left from the first run would fail here.
        EXPECT_TRUE(SameImage(Chip(kvm, TargetUsbHost), *c.HostBytes)) << Seen();
        EXPECT_TRUE(SameImage(Chip(kvm, TargetOsd), *c.OsdBytes)) << Seen();
        EXPECT_EQ(Violations(kvm), std::vector<std::string>{}) << Seen();
        EXPECT_TRUE(p.App().ExceptionMessages().empty()) << Seen();
        EXPECT_EQ(f.TempImageFile(), "") << "temporary image left behind";
    }
    // Every report the device side got was a whole 64-byte output report.
    for (const auto& r : kvm.OutputReports()) ASSERT_EQ(r.size(), 64u) << HexBytes(r);
}

}  // namespace
