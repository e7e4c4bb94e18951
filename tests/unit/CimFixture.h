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
#include "tests/unit/WindowFixture.h"
#include "testing/SimCimDevice.h"
#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

class CimTest : public FormTest<&CreateCimMainForm> {
protected:
    // The countdown's three ticks after the scan that armed it, and a little.
    static constexpr std::uint64_t CountdownMs = 3500;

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

    using FormTest::LampIs;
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
};
