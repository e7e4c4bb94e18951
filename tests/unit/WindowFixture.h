#pragma once
// A Bramvik window on a simulated bus in virtual time, for tests of the
// window's own behaviour (start-up, layout, discovery).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "programmer/BramvikForm.h"
#include "programmer/DevReader.h"
#include "programmer/Lamps.h"
#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

inline std::shared_ptr<SimHidDevice> MakeSimDevice(std::uint16_t vid, std::uint16_t pid, std::string product,
                                                   std::string serial, std::uint16_t inputLen = 8,
                                                   std::uint16_t outputLen = 64)
{
    return std::make_shared<SimHidDevice>(MakeHidInfo(vid, pid, std::move(product), std::move(serial), inputLen, outputLen));
}

inline std::shared_ptr<SimHidDevice> MakeProgrammerDevice(std::string serial = "A1B2C3")
{
    return MakeSimDevice(ProgrammerVendorId, ProgrammerProductId, "KVM Switch Programmer", std::move(serial));
}

inline std::shared_ptr<SimHidDevice> MakeKeyboard()
{
    return MakeSimDevice(0x046D, 0xC31C, "USB Keyboard", "", 9, 2);
}

// A window of either program on a simulated bus in virtual time, created
// the way the program's start creates it.
template <std::unique_ptr<TMainForm> (*CreateMainForm)(TApplication&, HidBackend&)>
class FormTest : public ::testing::Test {
protected:
    // A major version of 0 with ok false is a failed query.
    void SetVersion(std::uint32_t major, bool ok = true)
    {
        os::SetVersionQuery([major, ok](os::OSVersionInfo& v) {
            if (!ok) return false;
            v.dwMajorVersion = major;
            return true;
        });
    }

    void SetUp() override { SetVersion(6); }
    void TearDown() override
    {
        form.reset();
        os::SetVersionQuery({});
    }

    // Creates the window as the program's start does; devices plugged before
    // are present from the beginning.
    TMainForm& Create()
    {
        form = CreateMainForm(app, bus);
        return *form;
    }
    // Creates and shows it: the first activation scans at once.
    TMainForm& Start()
    {
        Create();
        form->ShowForm();
        return *form;
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> out;
        for (const auto& l : form->HistoryListBox->Lines()) out.push_back(l.Text);
        return out;
    }
    std::string Panel(int i) const { return form->ProgStatusBar->PanelText(i); }
    std::string Status() const { return form->StatusLabel->Caption(); }
    TColor StatusColor() const { return form->StatusLabel->FontColor(); }
    bool LampIs(const TImage* lamp, const TBitmap& pic) const { return lamp->Picture() == pic; }

    SimMessageLoop loop;
    SimHidBus bus{loop};
    TApplication app{loop};
    std::unique_ptr<TMainForm> form;
};

using WindowTest = FormTest<&CreateBramvikMainForm>;
