// Lamps, the Program-button rule, Select All / UnSelect All and the layout switch.

#include "tests/unit/WindowFixture.h"

namespace {
// Counts how often a check box's click handler runs, keeping the handler.
struct ClickCounter {
    // Counts handler runs, not changes of state.
    int count = 0;
    // Puts a counting handler around a copy of the present one, so the box still does its normal
    // work. The new handler points back to this counter, so the box must not be clicked once the
    // counter is gone.
    void Wrap(TCheckBox* box)
    {
        TNotifyEvent inner = box->OnClick;
        box->OnClick = TNotifyEvent::Of([this, inner](TObject* s) {
            ++count;
            inner(s);
        });
    }
};
}  // namespace

// The expected state is connected && (usbHost || osd): one ticked row is enough, but no number of
// rows helps without a connection.
struct RuleCase {
    bool connected;
    bool usbHost;
    bool osd;
    bool enabled;
};

class ProgramButtonRuleTest : public WindowTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ProgramButtonRuleTest, OnBoardProgramNeedsARowAndAConnection)
{
    const RuleCase c = GetParam();
    if (c.connected) bus.PlugQuietly(MakeProgrammerDevice());
    TMainForm& f = Start();
    loop.RunFor(3500);
    // The connection comes about while the loop runs. If it did not, the checks below would say
    // nothing about the rule, so the case stops here.
    ASSERT_EQ(f.Connected(), c.connected);
    f.CheckBox1->SetChecked(c.usbHost);
    f.CheckBox4->SetChecked(c.osd);
    // The rule is applied by an explicit call, so the result does not depend on whether setting
    // the ticks ran a handler.
    f.UpdateProgramButton();
    EXPECT_EQ(f.InProgButton->Enabled(), c.enabled);
    // The Auto boxes re-apply the rule but never count in it.
    f.InAutoCheckBox->SetChecked(true);
    EXPECT_EQ(f.InProgButton->Enabled(), c.enabled);
    f.ExtAutoCheckBox->SetChecked(true);
    EXPECT_EQ(f.InProgButton->Enabled(), c.enabled);
}

// All eight combinations of the three inputs; the button is enabled in three of them.
INSTANTIATE_TEST_SUITE_P(Rule, ProgramButtonRuleTest,
                         ::testing::Values(RuleCase{false, false, false, false}, RuleCase{false, true, false, false},
                                           RuleCase{false, false, true, false}, RuleCase{false, true, true, false},
                                           RuleCase{true, false, false, false}, RuleCase{true, true, false, true},
                                           RuleCase{true, false, true, true}, RuleCase{true, true, true, true}));

TEST_F(WindowTest, RowBoxesFollowTheRuleAndNeverTouchTheExternalButton)
{
    bus.PlugQuietly(MakeProgrammerDevice());
    TMainForm& f = Start();
    loop.RunFor(3500);
    ASSERT_TRUE(f.Connected());
    EXPECT_FALSE(f.InProgButton->Enabled());
    f.CheckBox4->Click();
    EXPECT_TRUE(f.InProgButton->Enabled());
    // Switched off by hand, so that a row's click handler that touched this button would be
    // noticed.
    f.ExtProgButton->SetEnabled(false);
    f.CheckBox1->Click();
    f.CheckBox4->Click();
    // USB Host is now ticked and OSD is not, and the one remaining row keeps the button enabled.
    EXPECT_TRUE(f.InProgButton->Enabled());
    f.CheckBox1->Click();  // the last ticked row unticked
    EXPECT_FALSE(f.InProgButton->Enabled());
    EXPECT_FALSE(f.ExtProgButton->Enabled());
    // Enables the external button outright but leaves the on-board one to the rule; with no row
    // ticked it stays disabled.
    f.EnableProgramButtons();
    EXPECT_TRUE(f.ExtProgButton->Enabled());
    EXPECT_FALSE(f.InProgButton->Enabled());
}

// A click count is 1 where the box's earlier state differs from selectAll and 0 where it already
// agrees: boxes that are already right do not run their handlers.
struct SelectCase {
    bool usbBefore, osdBefore;
    bool selectAll;
    int usbClicks, osdClicks;
};

class SelectAllTest : public WindowTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectAllTest, RunsTheHandlerOfEachBoxThatChanges)
{
    const SelectCase c = GetParam();
    TMainForm& f = Start();
    f.CheckBox1->SetChecked(c.usbBefore);
    f.CheckBox4->SetChecked(c.osdBefore);
    // Set to the opposite of what the button gives the rows, so that the button changing this box
    // too would show.
    f.InAutoCheckBox->SetChecked(!c.selectAll);
    // Attached after the starting ticks are set, so that the preparation is not counted.
    ClickCounter usb, osd, autoBox;
    usb.Wrap(f.CheckBox1);
    osd.Wrap(f.CheckBox4);
    autoBox.Wrap(f.InAutoCheckBox);
    (c.selectAll ? f.Button7 : f.Button6)->Click();
    EXPECT_EQ(usb.count, c.usbClicks);
    EXPECT_EQ(osd.count, c.osdClicks);
    EXPECT_EQ(f.CheckBox1->Checked(), c.selectAll);
    EXPECT_EQ(f.CheckBox4->Checked(), c.selectAll);
    EXPECT_EQ(autoBox.count, 0);
    EXPECT_EQ(f.InAutoCheckBox->Checked(), !c.selectAll);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SelectAllTest,
                         ::testing::Values(SelectCase{false, false, true, 1, 1}, SelectCase{true, false, true, 0, 1},
                                           SelectCase{true, true, true, 0, 0}, SelectCase{true, true, false, 1, 1},
                                           SelectCase{false, true, false, 0, 1},
                                           SelectCase{false, false, false, 0, 0}));

// The external layout moves history list and progress bar up by 24 (167 to 143, 318 to 294) and
// shortens the window by the same 24. The enlarged form adds 8 to height and width and leaves the
// positions alone.
struct LayoutCase {
    int productId;
    bool enlarged;
    bool external;
    int height, historyTop, progressTop;
};

class ArrangeLayoutTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ArrangeLayoutTest, StartsFromTheSavedPositionsEveryTime)
{
    const LayoutCase c = GetParam();
    // Set before the form is created; version 6 gives the enlarged form and version 5 the plain
    // one.
    SetVersion(c.enlarged ? 6 : 5);
    TMainForm& f = Create();
    // Repeated because a shift applied to the current positions would add up: the external history
    // list would go from 143 to 119 on the second call.
    for (int call = 0; call < 3; ++call) {
        f.SetHeight(600);  // a size the user set by resizing is set back
        f.ArrangeLayout(c.productId);
        EXPECT_EQ(f.InnerGroupBox->Visible(), !c.external);
        EXPECT_EQ(f.ExternalGroupBox->Visible(), c.external);
        EXPECT_EQ(f.Height(), c.height);
        EXPECT_EQ((c.external ? f.ExternalGroupBox : f.InnerGroupBox)->Top(), 48);
        EXPECT_EQ(f.HistoryListBox->Top(), c.historyTop);
        EXPECT_EQ(f.ProgramProgressBar->Top(), c.progressTop);
        // The status bar has to end exactly at the bottom of the client area after the height
        // changes.
        EXPECT_EQ(f.ProgStatusBar->Top() + f.ProgStatusBar->Height(), f.ClientHeight());
        EXPECT_EQ(f.Width(), c.enlarged ? 690 : 682);
    }
}

// Of these ids 0xFF02 alone selects the external layout; 0, the neighbouring 0xFF03 and an
// unrelated number all give the inner one.
INSTANTIATE_TEST_SUITE_P(
    Ids, ArrangeLayoutTest,
    ::testing::Values(LayoutCase{0, false, false, 387, 167, 318}, LayoutCase{0xFF03, false, false, 387, 167, 318},
                      LayoutCase{0x1234, false, false, 387, 167, 318}, LayoutCase{0xFF02, false, true, 363, 143, 294},
                      LayoutCase{0, true, false, 395, 167, 318}, LayoutCase{0xFF02, true, true, 371, 143, 294}));

TEST_F(WindowTest, LampsAreIndependentCopiesOfTheirSources)
{
    TMainForm& f = Start();
    // Gives one lamp a picture of its own, so that the connection lamp's changes below can be seen
    // to leave it alone.
    TMainForm::SetLamp(f.Image1, f.Red_Image);
    f.ShowConnectionLamp(true);
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GreenBall()));
    EXPECT_TRUE(LampIs(f.Image1, RedBall()));
    // Changing a source later does not reach a lamp set from it.
    f.Green_Image->SetPicture(YellowBall());
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GreenBall()));
    f.ShowConnectionLamp(false);
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GrayBall()));
    EXPECT_TRUE(LampIs(f.Image1, RedBall()));
    // The four pictures differ and are 32 by 32.
    EXPECT_EQ(GrayBall().Width, 32);
    EXPECT_NE(GrayBall(), GreenBall());
    EXPECT_NE(GreenBall(), RedBall());
    EXPECT_NE(RedBall(), YellowBall());
    // The picture is twice as wide as the control, 32 against 16, so it has to be scaled to be
    // seen whole.
    EXPECT_TRUE(f.Image1->Stretch());
    EXPECT_EQ(f.Image1->Width(), 16);
}
