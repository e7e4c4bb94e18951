#pragma once
// Bramvik's real window on the real loop: the form from its description, the
// Qt view installed, a simulated bus (optionally with the simulated KVM
// programmer plugged in), shown as the program shows it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QWidget>

#include "QtTestSupport.h"
#include "platform/os/Os.h"
#include "platform/qt/FormView.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtView.h"
#include "platform/vcl/Dialogs.h"
#include "programmer/BramvikForm.h"
#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"

class BramvikWindowTest : public ::testing::Test {
protected:
    QtMessageLoop loop;
    TApplication app{loop};
    SimHidBus bus{loop};
    std::shared_ptr<SimKvmProgrammer> kvm = std::make_shared<SimKvmProgrammer>("T1");
    std::unique_ptr<TMainForm> form;
    FormView* view = nullptr;

    void TearDown() override
    {
        form.reset();
        os::SetVersionQuery({});
        TOpenDialog::SetPresenter({});
    }

    // The window as the program starts it, on a system of the given major
    // version (above 5 enlarges the window for its thicker frame).
    TMainForm& Show(unsigned major = 6)
    {
        os::SetVersionQuery([major](os::OSVersionInfo& v) {
            v.dwMajorVersion = major;
            return true;
        });
        InstallQtView(app);
        form = CreateBramvikMainForm(app, bus);
        // The countdown's ticks are a second each by design; the logic counts
        // ticks, not time, so the tests let them come quickly.
        form->CheckTargetTimer->SetInterval(20);
        form->ShowForm();
        view = FormView::Of(*form);
        return *form;
    }

    // Shown, with the programmer plugged in and found.
    TMainForm& ShowConnected()
    {
        Show();
        bus.Plug(kvm);
        EXPECT_TRUE(PumpUntil(loop, [&] { return form->Connected(); }));
        return *form;
    }

    // Counts the runs of a check box's or a button's OnClick from now on; the
    // window's own handler still runs after each.
    template <class C>
    std::shared_ptr<int> CountOnClick(C* control)
    {
        auto count = std::make_shared<int>(0);
        const TNotifyEvent original = control->OnClick;
        control->OnClick = TNotifyEvent::Of([count, original](TObject* sender) {
            ++*count;
            original(sender);
        });
        return count;
    }

    template <class W>
    W* Widget(const TControl* c) const
    {
        return dynamic_cast<W*>(view->WidgetOf(*c));
    }
};
