#pragma once
// The fixture of the tests that run a program against devices made in the VM:
// it owns the devices and the program, and after each test makes sure every
// device is gone again, so that no test sees another's devices.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KernelHidDevice.h"
#include "ProgramHarness.h"
#include "SysfsHid.h"
#include "VmSupport.h"

// Bounds of the waits. Under emulation a USB device is enumerated within
// about a second; the countdown takes three more.
inline constexpr int NodeTimeoutMs = 15000;
inline constexpr int ConnectTimeoutMs = 20000;

// A chip's bytes against the image file's, told briefly: sizes and the first
// difference.
inline ::testing::AssertionResult SameImage(const std::vector<std::uint8_t>& chip, const std::vector<std::uint8_t>& image)
{
    if (chip == image) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < chip.size() && i < image.size() && chip[i] == image[i]) ++i;
    return ::testing::AssertionFailure() << "the chip holds " << chip.size() << " bytes, the image has " << image.size()
                                         << "; they differ from byte " << i;
}

class VmTest : public ::testing::Test {
protected:
    template <class D>
    D& AddDevice(std::unique_ptr<D> dev)
    {
        D& d = *dev;
        FDevices.push_back(std::move(dev));
        return d;
    }

    vm::ProgramHarness& StartProgram(vm::ProgramHarness::Program p = vm::ProgramHarness::Program::Bramvik)
    {
        program = std::make_unique<vm::ProgramHarness>(p);
        program->Start();
        return *program;
    }

    // What every failure message carries: the window and the devices' traffic.
    std::string Seen() const
    {
        std::string out = program ? program->Describe() : std::string("(no program)\n");
        for (const auto& d : FDevices) out += d->Describe();
        out += vmdev::DescribeHidrawNodes();
        return out;
    }

    void TearDown() override
    {
        program.reset();
        FDevices.clear();
        EXPECT_TRUE(vm::PollUntil([] { return vmdev::ListHidrawNodes().empty(); }, NodeTimeoutMs))
            << "devices left behind:\n" << vmdev::DescribeHidrawNodes();
    }

    std::unique_ptr<vm::ProgramHarness> program;

private:
    std::vector<std::unique_ptr<vmdev::KernelHidDevice>> FDevices;
};
