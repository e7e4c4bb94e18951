#pragma once
// The CIM utility's window on a simulated bus in virtual time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cim/CimForm.h"
#include "cim/CimProfile.h"
#include "platform/os/Os.h"
#include "programmer/DevReader.h"
#include "programmer/Lamps.h"
#include "testing/SimCimDevice.h"
#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

class CimTest : public ::testing::Test {
protected:
    // The countdown's three ticks after the scan that armed it, and a little.
    static constexpr std::uint64_t CountdownMs = 3500;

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

    TMainForm& Create()
    {
        form = CreateCimMainForm(app, bus);
        return *form;
    }
    // Creates and shows it: the first activation scans at once.
    TMainForm& Start()
    {
        Create();
        form->ShowForm();
        return *form;
    }
    // Starts with a CIM device plugged in (now, unless it already is) and waits out the countdown.
    TMainForm& StartConnected(std::shared_ptr<SimCimDevice> dev)
    {
        if (!dev->Plugged()) bus.Plug(std::move(dev));
        Start();
        loop.RunFor(CountdownMs);
        return *form;
    }

    std::shared_ptr<SimCimDevice> Cim(std::string serial = "1234", std::uint16_t inputLen = 8,
                                      std::uint16_t outputLen = 64)
    {
        return std::make_shared<SimCimDevice>(std::move(serial), inputLen, outputLen);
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
    bool LampIs(const TBitmap& pic) const { return form->ConnectBallImage->Picture() == pic; }

    // Everything the user can see of the window, to compare before and after.
    struct Screen {
        std::string Caption, Status;
        TColor Color;
        std::vector<std::string> Panels, Log;
        TBitmap Lamp;
        bool ProgramEnabled;
        int Width, Height;
        bool operator==(const Screen&) const = default;
    };
    Screen Look() const
    {
        return {form->Caption(), Status(), StatusColor(), {Panel(0), Panel(1), Panel(2)}, Log(),
                form->ConnectBallImage->Picture(), form->InProgButton->Enabled(), form->Width(), form->Height()};
    }

    SimMessageLoop loop;
    SimHidBus bus{loop};
    TApplication app{loop};
    std::unique_ptr<TMainForm> form;
};
