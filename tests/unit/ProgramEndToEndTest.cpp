// A whole image into each chip through the window's procedure and the
// simulated programmer: the chip ends up holding the file byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/unit/ProgrammerFixture.h"

namespace {

class ProgramEndToEnd : public ProgrammerTest {};

TEST_F(ProgramEndToEnd, A64KiBImageArrivesInEachChipByteForByte)
{
    const auto usbHost = RandomBytes(65536, 0xC0FFEE);
    const auto osd = RandomBytes(65536, 0xBADF00D);
    const std::string usbHostPath = WriteFile("usbhost.bin", usbHost);
    const std::string osdPath = WriteFile("osd.bin", osd);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, usbHostPath), 0);
    EXPECT_EQ(Log().back(), "Program OK");
    EXPECT_EQ(StatusColor(), clBlue);
    // 1 + 65488 / 56 = 1170 full blocks and a remainder of 24 bytes.
    EXPECT_EQ(form->ProgramProgressBar->Max(), 1171);
    EXPECT_EQ(form->ProgramProgressBar->Position(), 1171);

    EXPECT_EQ(form->ProgramOsdChip(TargetOsd, osdPath), 0);
    EXPECT_EQ(Log().back(), "Program OK");
    EXPECT_EQ(Status(), "Program OK");
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_EQ(form->ProgramProgressBar->Position(), form->ProgramProgressBar->Max());
    const auto real = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(kvm->Image(TargetUsbHost) == usbHost);
    EXPECT_TRUE(kvm->Image(TargetOsd) == osd);
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::WriteBlock), 2 * 1171);
    EXPECT_EQ(kvm->Count(SimKvmProgrammer::Disable), 2);
    EXPECT_FALSE(kvm->Enabled());
    EXPECT_TRUE(kvm->Violations().empty());
    // Thousands of replies in virtual time; the bound only rules out real waiting.
    EXPECT_LT(real, std::chrono::seconds(5));
}

TEST_F(ProgramEndToEnd, RetriedBlocksStillLeaveTheRightImage)
{
    const auto image = RandomBytes(5000, 77);
    const std::string path = WriteFile("img.bin", image);
    using A = SimKvmProgrammer::Answer;
    kvm->OnBlock(3, 1, A::Silence());
    kvm->OnBlock(10, 1, A().Status(KvmStatus::Fail));
    kvm->OnBlock(10, 2, A().Status(KvmStatus::Ack));
    kvm->OnBlock(50, 1, A::WriteFails(EPIPE));
    kvm->OnBlock(89, 1, A().Status(KvmStatus::Disabled));
    EXPECT_EQ(form->ProgramUsbHostChip(TargetUsbHost, path), 0);
    EXPECT_EQ(Log().back(), "Program OK");
    EXPECT_TRUE(kvm->Image(TargetUsbHost) == image);
}

}  // namespace
