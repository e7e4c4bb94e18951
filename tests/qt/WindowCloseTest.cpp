// Closing the window: the close box during a running Program command lets the
// command finish, both rows, and the program ends only then; Exit stops it.

#include <gtest/gtest.h>

#include <QPushButton>

#include "BramvikWindowFixture.h"

namespace {

std::vector<unsigned char> Image(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed) & 0xFF);
    return bytes;
}

bool LogHas(const TMainForm& f, const std::string& text, int times)
{
    int n = 0;
    for (const auto& line : f.HistoryListBox->Lines()) n += line.Text == text;
    return n == times;
}

class WindowCloseTest : public BramvikWindowTest {
protected:
    TempDir dir{"bramvik-qt-test"};
    std::vector<std::string> events;

    // The main loop, ended by a watchdog should nothing else end it.
    void RunBounded()
    {
        loop.PostAfter(WaitLimitMs, [&] {
            events.push_back("watchdog");
            form->Close();
        });
        loop.Run();
    }

    // Both rows ticked with a file each; a click on "Program" is queued as the
    // user's next input, and the outer main loop runs until it ends.
    void ProgramBothRowsAndRun()
    {
        form->ComboBox1->SetText(dir.Write("host.bin", Image(2000, 1)));
        form->ComboBox5->SetText(dir.Write("osd.bin", Image(1500, 2)));
        form->CheckBox1->SetChecked(true);
        form->CheckBox4->SetChecked(true);
        loop.Post([&] {
            events.push_back("program clicked");
            Click(Widget<QPushButton>(form->InProgButton));
            events.push_back("program returned");
        });
        RunBounded();
        events.push_back("main loop ended");
    }
};

TEST_F(WindowCloseTest, CloseBoxDuringARunEndsTheProgramOnlyAfterTheCommandFinished)
{
    ShowConnected();
    QWidget* window = view->Window();
    // The user closes the window while block 5 of the first row is on its way.
    kvm->OnBlock(5, 1, KvmAnswer().Normal().Run([&] {
        events.push_back("close box");
        window->close();
        events.push_back(form->Closed() ? "form closed" : "form not closed");
    }));
    ProgramBothRowsAndRun();

    EXPECT_EQ(events, (std::vector<std::string>{"program clicked", "close box", "form closed", "program returned",
                                                "main loop ended"}));
    // No stop request: both rows ran to their end.
    EXPECT_FALSE(form->BreakFlag);
    EXPECT_TRUE(LogHas(*form, "Program OK", 2));
    EXPECT_EQ(form->Image1->Picture(), form->Green_Image->Picture());
    EXPECT_EQ(form->Image5->Picture(), form->Green_Image->Picture());
    EXPECT_TRUE(kvm->ImageComplete(4));
    EXPECT_TRUE(kvm->ImageComplete(2));
    // The window was never taken away beneath the running command.
    EXPECT_EQ(FormView::Of(*form), view);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(loop.Terminated());
}

TEST_F(WindowCloseTest, ExitDuringARunStopsItAndEndsTheProgram)
{
    ShowConnected();
    kvm->OnBlock(5, 1, KvmAnswer().Normal().Run([&] {
        events.push_back("exit");
        Click(Widget<QPushButton>(form->ExitButton));
    }));
    ProgramBothRowsAndRun();

    EXPECT_EQ(events, (std::vector<std::string>{"program clicked", "exit", "program returned", "main loop ended"}));
    EXPECT_TRUE(form->BreakFlag);
    EXPECT_TRUE(form->Closed());
    EXPECT_TRUE(LogHas(*form, "Program OK", 0));
    EXPECT_FALSE(kvm->ImageComplete(4));
    // The OSD row never started.
    EXPECT_TRUE(kvm->Image(2).empty());
}

TEST_F(WindowCloseTest, CloseBoxWithNothingRunningEndsTheMainLoop)
{
    Show();
    loop.Post([&] { view->Window()->close(); });
    RunBounded();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(form->BreakFlag);
}

}  // namespace
