// The CIM utility's window: its title, its one-strip form and its size rule.

#include <gmock/gmock.h>

#include "tests/unit/CimFixture.h"

using ::testing::ElementsAre;

// With no device on the bus, starting runs no scan, so what is seen here is the form as it was
// created: a gray lamp, empty texts and "Program" enabled.
TEST_F(CimTest, FirstShownStateIsComposedAndBlank)
{
    TMainForm& f = Start();
    EXPECT_EQ(MainForm, &f);
    EXPECT_EQ(f.Caption(), "QOV CIM Utility V1.0");
    // Both parts appear in the title, and also open the description of a found device, "QOV CIM
    // 1234".
    EXPECT_EQ(f.ProductLine(), "QOV");
    EXPECT_EQ(f.ProductType(), "CIM");
    EXPECT_EQ(Status(), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Panel(i), "") << "panel " << i;
    EXPECT_TRUE(LampIs(GrayBall()));
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(f.Device(), nullptr);
    EXPECT_FALSE(f.BreakFlag);
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
}

TEST_F(CimTest, ProfileIsTheCimDevice)
{
    // Create() is enough here, as the profile does not depend on the window being shown.
    TMainForm& f = Create();
    const DeviceProfile& p = f.Profile();
    EXPECT_EQ(p.VendorId, 0x0416);
    EXPECT_EQ(p.ProductId, 0x8249);
    // The search compares this with the device, so one that has the right IDs but a 64-byte report
    // is not taken.
    EXPECT_EQ(p.InputReportLength, 8);
    EXPECT_EQ(p.CommandReportId, 5);
    // Because of this a click returns right after its write, whatever the device answers.
    EXPECT_FALSE(p.ReplyWait);
    EXPECT_FALSE(p.AutoStartAndBreak);
    // The leading blank separates it from the description, as in "QOV CIM 1234 is connected."
    EXPECT_STREQ(p.ConnectedSuffix, " is connected.");
    EXPECT_STREQ(p.NotConnectedStatus, "Please connect CIM Device.");
    EXPECT_STREQ(p.NotFoundPanel, "CIM Device is not found.");
}

TEST_F(CimTest, FormIsOneStripAboveTheStatusBar)
{
    // Major version 5 selects the smaller window, 706 by 105, so the layout is checked where there
    // is least room.
    SetVersion(5);
    TMainForm& f = Create();
    struct Place {
        TControl* c;
        int l, t, w, h;
    };
    // The buttons share a top and a height: "Program" ends at 460 + 90 = 550 and "Exit" follows at
    // 557.
    for (const Place& p : {Place{f.ConnectBallImage, 15, 10, 32, 32}, Place{f.InProgButton, 460, 17, 90, 25},
                           Place{f.ExitButton, 557, 17, 89, 25}}) {
        EXPECT_EQ(p.c->Left(), p.l) << p.c->Name();
        EXPECT_EQ(p.c->Top(), p.t) << p.c->Name();
        EXPECT_EQ(p.c->Width(), p.w) << p.c->Name();
        EXPECT_EQ(p.c->Height(), p.h) << p.c->Name();
        EXPECT_TRUE(p.c->Visible()) << p.c->Name();
    }
    EXPECT_EQ(f.StatusLabel->Left(), 53);
    EXPECT_EQ(f.StatusLabel->Top(), 18);
    EXPECT_TRUE(f.StatusLabel->Bold());
    EXPECT_EQ(f.StatusLabel->FontColor(), clBlue);
    // The status line ends before "Program" starts.
    EXPECT_LE(f.StatusLabel->Left() + f.StatusLabel->Width(), f.InProgButton->Left());
    EXPECT_EQ(f.InProgButton->Caption(), "Program");
    EXPECT_EQ(f.ExitButton->Caption(), "Exit");
    // The tab key reaches "Program" before "Exit".
    EXPECT_LT(f.InProgButton->TabOrder(), f.ExitButton->TabOrder());

    TStatusBar* bar = f.ProgStatusBar;
    EXPECT_EQ(bar->Align(), TAlign::alBottom);
    EXPECT_EQ(bar->Height(), 22);
    // The bar is aligned to the bottom, so its position follows from the client height and must
    // end exactly there.
    EXPECT_EQ(bar->Top() + bar->Height(), f.ClientHeight());
    // The lamp ends at 10 + 32 = 42, and the bar may not begin above that.
    EXPECT_GE(bar->Top(), f.ConnectBallImage->Top() + f.ConnectBallImage->Height());
    // Fatal, because the lines below index into the panels.
    ASSERT_EQ(bar->PanelCount(), 3);
    EXPECT_EQ(bar->Panels(0).Width, 50);
    EXPECT_EQ(bar->Panels(0).Alignment, TAlignment::taCenter);
    EXPECT_EQ(bar->Panels(1).Width, 400);
    EXPECT_EQ(bar->Panels(1).Alignment, TAlignment::taLeftJustify);
}

TEST_F(CimTest, HiddenComponentsAreThereAndIdle)
{
    TMainForm& f = Create();
    for (TControl* c : std::initializer_list<TControl*>{f.DevListBox, f.HistoryListBox, f.Red_Image, f.Green_Image,
                                                        f.Gray_Image, f.Blue_Image}) {
        // Ends the test before a missing control is dereferenced.
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Visible()) << c->Name();
    }
    EXPECT_EQ(f.Green_Image->Picture(), GreenBall());
    EXPECT_EQ(f.Gray_Image->Picture(), GrayBall());
    EXPECT_EQ(f.Red_Image->Picture(), RedBall());
    // The member is called Blue_Image but holds the yellow ball.
    EXPECT_EQ(f.Blue_Image->Picture(), YellowBall());
    for (TTimer* t : {f.CheckTargetTimer, f.WaitTimer, f.Timer1}) {
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->Enabled()) << t->Name();
        // One tick per second; the search countdown is counted in these ticks.
        EXPECT_EQ(t->Interval(), 1000u) << t->Name();
        EXPECT_TRUE(static_cast<bool>(t->OnTimer)) << t->Name();
    }
    ASSERT_NE(f.HidCtl, nullptr);
    // The device events are wired up as soon as the form exists, before any scan.
    EXPECT_TRUE(static_cast<bool>(f.HidCtl->OnArrival));
    EXPECT_TRUE(static_cast<bool>(f.HidCtl->OnRemoval));
    EXPECT_TRUE(static_cast<bool>(f.HidCtl->OnEnumerate));
    EXPECT_TRUE(static_cast<bool>(f.HidCtl->OnDeviceDataError));
    EXPECT_NE(f.FileOpenDialog, nullptr);
    EXPECT_EQ(f.HistoryListBox->PopupMenu(), f.PopupMenu1);
    ASSERT_NE(f.PopupMenu1, nullptr);
    EXPECT_THAT(f.PopupMenu1->Items(), ElementsAre(f.Clear1, f.ClearFileList1));
    EXPECT_EQ(f.Clear1->Caption(), "Clear &Log");
    EXPECT_EQ(f.ClearFileList1->Caption(), "Clear All &File List");
    // The menu item exists without a handler, so clicking it does nothing.
    EXPECT_FALSE(static_cast<bool>(f.ClearFileList1->OnClick));

    // What the programmer's window has and this one does not.
    EXPECT_EQ(f.BreakButton, nullptr);
    EXPECT_EQ(f.ExtProgButton, nullptr);
    EXPECT_EQ(f.InnerGroupBox, nullptr);
    EXPECT_EQ(f.ExternalGroupBox, nullptr);
    EXPECT_EQ(f.ProgramProgressBar, nullptr);
    EXPECT_EQ(f.CheckBox1, nullptr);
    EXPECT_EQ(f.CheckBox4, nullptr);
    EXPECT_EQ(f.InAutoCheckBox, nullptr);
    EXPECT_EQ(f.ComboBox1, nullptr);
}

struct CimSizeCase {
    std::uint32_t major;
    // False makes the version query fail, and the window then takes the smaller size.
    bool ok;
    int width, height;
};

void PrintTo(const CimSizeCase& c, std::ostream* os)
{
    *os << "major " << c.major << (c.ok ? "" : ", query failed");
}

class CimSizeTest : public CimTest, public ::testing::WithParamInterface<CimSizeCase> {};

TEST_P(CimSizeTest, SizeIsSetAtStartAndNeverChanges)
{
    const CimSizeCase c = GetParam();
    // Must come before Start(), since the size is chosen while the window starts.
    SetVersion(c.major, c.ok);
    auto dev = Cim();
    bus.Plug(dev);
    TMainForm& f = Start();
    EXPECT_EQ(f.Width(), c.width);
    EXPECT_EQ(f.Height(), c.height);
    // The Windows structure is five 4-byte fields and a text of 128 bytes: 20 + 128 = 148.
    EXPECT_EQ(f.OSVersionInfo.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(f.ProgStatusBar->Top() + f.ProgStatusBar->Height(), f.ClientHeight());

    // The label says at which stage a size differed.
    auto sizeIsKept = [&](const char* when) {
        EXPECT_EQ(f.Width(), c.width) << when;
        EXPECT_EQ(f.Height(), c.height) << when;
    };
    loop.RunFor(CountdownMs);
    ASSERT_TRUE(f.Connected());
    sizeIsKept("after the search");
    f.InProgButton->Click();
    sizeIsKept("after a click");
    bus.Unplug(*dev);
    loop.RunFor(CountdownMs);
    ASSERT_EQ(Panel(1), "CIM Device is not found.");
    sizeIsKept("after a failed search");
}

// A major version above 5 gives 714 by 113, any other 706 by 105, which is 8 less each way. Read
// as a signed number, 0x80000000 would be negative and wrongly pick the smaller size.
INSTANTIATE_TEST_SUITE_P(Versions, CimSizeTest,
                         ::testing::Values(CimSizeCase{6, true, 714, 113}, CimSizeCase{10, true, 714, 113},
                                           CimSizeCase{5, true, 706, 105}, CimSizeCase{0, false, 706, 105},
                                           // compared unsigned: a huge major still counts as above 5
                                           CimSizeCase{0x80000000u, true, 714, 113}));

TEST_F(CimTest, ExitEndsTheProgram)
{
    TMainForm& f = Start();
    f.ExitButton->Click();
    // BreakFlag is set as well as the window closed, so a click that is still processing messages
    // can see that it must not write.
    EXPECT_TRUE(f.BreakFlag);
    EXPECT_TRUE(f.Closed());
    EXPECT_TRUE(loop.Terminated());
}
