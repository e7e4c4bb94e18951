// Programmer discovery through the real stack: udevd's announcement, the
// backend's scan, the controller's arrival and the three-tick countdown.

#include <gtest/gtest.h>

#include <chrono>

#include "TestDevices.h"
#include "VmFixture.h"
#include "programmer/Lamps.h"

namespace {

using namespace vmdev;
using namespace vm;

class Discovery : public VmTest {};

TEST_F(Discovery, ProgrammerFoundThreeTicksAfterTheGadgetBindsAndAnotherDeviceListedButNotTaken)
{
    auto& keyboard = AddDevice(MakeKeyboard("KB0001"));
    keyboard.Plug();
    ASSERT_TRUE(keyboard.WaitForNode(NodeTimeoutMs)) << Seen();

    // Only the keyboard: three ticks after the first scan, not found.
    ProgramHarness& p = StartProgram();
    ASSERT_TRUE(p.WaitForLogLine("KVM Programmer is not found.", ConnectTimeoutMs)) << Seen();
    EXPECT_EQ(p.DeviceList(), (std::vector<std::string>{"Test Keyboard (Serial=KB0001)"}));
    EXPECT_EQ(p.Status(), "Please connect KVM programmer.");

    auto& kvm = AddDevice(MakeProgrammerGadget("VM4711"));
    p.ResetTicks();
    const auto bound = std::chrono::steady_clock::now();
    kvm.Plug();
    ASSERT_TRUE(p.WaitConnected(ConnectTimeoutMs)) << Seen();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - bound).count();

    // The arrival armed the countdown; its third tick found the programmer.
    EXPECT_EQ(p.CountdownTicks(), 3) << Seen();
    EXPECT_GE(ms, 2900) << Seen();
    EXPECT_LE(ms, 3000 + 10000) << "enumeration and announcement took long:\n" << Seen();

    TMainForm& f = p.Form();
    // The USB product and serial strings, as the USB device reports them.
    EXPECT_EQ(p.DeviceList(),
              (std::vector<std::string>{"Test Keyboard (Serial=KB0001)", "KVM Switch Programmer (Serial=VM4711)"}));
    EXPECT_EQ(p.Panel(2), "QOV KVM Switch Programmer VM4711");
    EXPECT_EQ(p.Status(), "QOV KVM Switch Programmer VM4711 is connected.");
    EXPECT_EQ(p.Panel(1), "QOV KVM Switch Programmer VM4711 is connected.");
    EXPECT_EQ(p.LogCount("QOV KVM Switch Programmer VM4711 is connected."), 1u) << Seen();
    EXPECT_EQ(f.StatusLabel->FontColor(), clBlue);
    EXPECT_TRUE(f.ConnectBallImage->Picture() == f.Green_Image->Picture());

    // The programmer is taken, the keyboard only listed.
    ASSERT_EQ(f.DevListBox->Count(), 2);
    EXPECT_EQ(f.ProgrammerIndex, 1);
    ASSERT_NE(f.Device(), nullptr);
    EXPECT_EQ(static_cast<TObject*>(f.Device()), f.DevListBox->Object(1));
    EXPECT_NE(f.DevListBox->Object(0), nullptr) << "the keyboard was not checked out";
    EXPECT_TRUE(f.Device()->HasReadWriteAccess());
    EXPECT_EQ(f.Device()->Caps().InputReportByteLength, 8);
    EXPECT_EQ(f.Device()->Caps().OutputReportByteLength, 64);
    EXPECT_TRUE(f.InProgButton->Enabled() || !f.CheckBox1->Checked());

    // Finding it sends nothing.
    EXPECT_TRUE(kvm.OutputReports().empty()) << Seen();
}

}  // namespace
