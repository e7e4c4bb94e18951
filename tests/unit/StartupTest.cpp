// The window as the user first sees it, its size rule and the log commands.

#include "tests/unit/WindowFixture.h"

using ::testing::ElementsAre;

TEST_F(WindowTest, FirstShownStateIsComposedAndBlank)
{
    TMainForm& f = Start();
    EXPECT_EQ(f.Caption(), "QOV Firmware Update Utility V1.0");
    EXPECT_EQ(MainForm, &f);
    EXPECT_EQ(Status(), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Panel(i), "") << "panel " << i;
    EXPECT_TRUE(LampIs(f.ConnectBallImage, GrayBall()));
    for (TImage* lamp : {f.Image1, f.Image4, f.Image5}) EXPECT_TRUE(LampIs(lamp, GrayBall()));
    EXPECT_TRUE(f.InProgButton->Enabled());
    EXPECT_TRUE(f.ExtProgButton->Enabled());
    EXPECT_FALSE(f.CheckBox1->Checked());
    EXPECT_FALSE(f.CheckBox4->Checked());
    EXPECT_FALSE(f.BreakButton->Visible());
    EXPECT_TRUE(f.InnerGroupBox->Visible());
    EXPECT_FALSE(f.ExternalGroupBox->Visible());
    EXPECT_FALSE(f.Connected());
    EXPECT_EQ(f.Device(), nullptr);
    EXPECT_FALSE(f.BreakFlag);
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
    EXPECT_EQ(f.ProductLine(), "QOV");
    EXPECT_EQ(f.ProductType(), "CAT5");
}

struct SizeCase {
    std::uint32_t major;
    bool ok;
    int width, heightBeforeLayout, height;
};

class StartupSizeTest : public WindowTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StartupSizeTest, WindowGrowsOnlyAboveMajorVersionFive)
{
    const SizeCase c = GetParam();
    SetVersion(c.major, c.ok);
    TMainForm& f = Create();
    EXPECT_EQ(f.Width(), c.width);
    EXPECT_EQ(f.SavedFormHeight, c.heightBeforeLayout);
    EXPECT_EQ(f.Height(), c.height);
    EXPECT_EQ(f.OSVersionInfo.dwOSVersionInfoSize, 148u);
    // The saved tops are the design ones; the layout moved the lower areas up.
    EXPECT_EQ(f.SavedInnerTop, 48);
    EXPECT_EQ(f.SavedHistoryTop, 256);
    EXPECT_EQ(f.SavedProgressTop, 407);
    EXPECT_EQ(f.InnerGroupBox->Top(), 48);
    EXPECT_EQ(f.HistoryListBox->Top(), 167);
    EXPECT_EQ(f.ProgramProgressBar->Top(), 318);
    // The status bar stays at the bottom edge of the client area.
    EXPECT_EQ(f.ProgStatusBar->Top() + f.ProgStatusBar->Height(), f.ClientHeight());
}

INSTANTIATE_TEST_SUITE_P(Versions, StartupSizeTest,
                         ::testing::Values(SizeCase{6, true, 690, 484, 395}, SizeCase{10, true, 690, 484, 395},
                                           SizeCase{5, true, 682, 476, 387}, SizeCase{0, true, 682, 476, 387},
                                           SizeCase{0, false, 682, 476, 387},
                                           // compared unsigned: a huge major still counts as above 5
                                           SizeCase{0x80000000u, true, 690, 484, 395}));

TEST_F(WindowTest, StatusStepWritesLinePanelAndSelectedLogLine)
{
    TMainForm& f = Start();
    f.ShowStatus("Program OK", clBlue);
    EXPECT_EQ(Status(), "Program OK");
    EXPECT_EQ(StatusColor(), clBlue);
    EXPECT_EQ(Panel(1), "Program OK");
    EXPECT_THAT(Log(), ElementsAre("Program OK"));
    EXPECT_EQ(f.HistoryListBox->ItemIndex(), 0);

    // A blank line leaves the selection where it was.
    f.AddBlankLine();
    EXPECT_EQ(f.HistoryListBox->ItemIndex(), 0);
    f.AddLogLine("next");
    EXPECT_EQ(f.HistoryListBox->ItemIndex(), 2);
    EXPECT_THAT(Log(), ElementsAre("Program OK", "", "next"));
}

TEST_F(WindowTest, LogCommandsEmptyTheLog)
{
    TMainForm& f = Start();
    for (auto clear : {&TMainForm::Clear1Click, &TMainForm::HistoryListBoxDblClick}) {
        f.AddLogLine("a");
        f.AddLogLine("b");
        (f.*clear)(nullptr);
        EXPECT_EQ(f.HistoryListBox->Count(), 0);
        (f.*clear)(nullptr);  // an empty log stays empty
        EXPECT_EQ(f.HistoryListBox->Count(), 0);
    }
    // The menu items and the double click are bound to them.
    f.AddLogLine("c");
    f.Clear1->Click();
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
    f.AddLogLine("d");
    f.HistoryListBox->DblClick();
    EXPECT_EQ(f.HistoryListBox->Count(), 0);
    EXPECT_EQ(f.PopupMenu1->Items().size(), 2u);
    EXPECT_EQ(f.Clear1->Caption(), "Clear &Log");
    EXPECT_EQ(f.ClearFileList1->Caption(), "Clear All &File List");
}

TEST_F(WindowTest, ExitSetsBreakFlagAndEndsTheMainLoop)
{
    TMainForm& f = Start();
    EXPECT_FALSE(loop.Terminated());
    f.ExitButton->Click();
    EXPECT_TRUE(f.BreakFlag);
    EXPECT_TRUE(loop.Terminated());
    // The application's run returns at once.
    loop.Run();
}
