// Every input route reaches the window's logic safely: keys as the window
// system delivers them (to the focused widget, through the window), the mouse,
// and the accessibility actions a screen reader or AT-SPI client uses.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "BramvikWindowFixture.h"

namespace {

std::vector<unsigned char> Image(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 37 + 11) & 0xFF);
    return bytes;
}

int LogCount(const TMainForm& f, const std::string& text)
{
    int n = 0;
    for (const auto& line : f.HistoryListBox->Lines()) n += line.Text == text;
    return n;
}

class WindowInputTest : public BramvikWindowTest {
protected:
    TempDir dir{"bramvik-qt-test"};

    // Connected, the "USB Host" row ticked with a raw image of 40 blocks and
    // "Program" enabled; the window active, so that keys go to its focus.
    void ReadyToProgram()
    {
        ShowConnected();
        form->ComboBox1->SetText(dir.Write("host.bin", Image(40 * 56)));
        form->CheckBox1->SetChecked(true);
        ASSERT_TRUE(form->InProgButton->Enabled());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    }

    // A key pressed and released as the window system delivers it: to
    // whatever has the focus in the window, or to the window itself.
    void Press(Qt::Key key) { QTest::keyClick(view->Window()->windowHandle(), key); }

    QWidget* Focus() const { return QApplication::focusWidget(); }

    QPushButton* Program() const { return Widget<QPushButton>(form->InProgButton); }

    // Runs fn in the middle of the run: inside the wait for the 20th block's
    // answer, which comes only after fn. Run after the answer, fn would land
    // wherever the window happens to be by then on a loaded machine (between
    // blocks, before the 21st is written), and a Break there ends the run
    // another way.
    void DuringTheRun(std::function<void()> fn)
    {
        kvm->OnBlock(20, 1, SimKvmProgrammer::Answer().Run(std::move(fn)).Normal());
    }

    // The run ended well, once, and the program is still there.
    void ExpectOneGoodRun()
    {
        EXPECT_EQ(kvm->Count(SimKvmProgrammer::Enable), 1);
        EXPECT_EQ(LogCount(*form, "Target : USB Host"), 1);
        EXPECT_EQ(LogCount(*form, "Program OK"), 1);
        EXPECT_EQ(LogCount(*form, "User break"), 0);
        EXPECT_EQ(form->StatusLabel->Caption(), "Program OK");
        EXPECT_TRUE(kvm->ImageComplete(4));
        EXPECT_FALSE(loop.Terminated());
        EXPECT_TRUE(view->Window()->isVisible());
        EXPECT_FALSE(form->CommandInProgress());
    }
};

TEST_F(WindowInputTest, MoreKeysDuringARunStartedWithSpaceChangeNothingAndProgramGetsTheFocusBack)
{
    ReadyToProgram();
    Program()->setFocus();
    ASSERT_EQ(Focus(), Program());
    bool during = false;
    DuringTheRun([&] {
        during = true;
        // The disabled button's focus is kept in the window, not passed on
        // to "Exit", the next control in the chain.
        EXPECT_FALSE(form->InProgButton->Enabled());
        EXPECT_EQ(Focus(), view->Window());
        Press(Qt::Key_Space);
        Press(Qt::Key_Space);
        Press(Qt::Key_Return);
    });
    Press(Qt::Key_Space);
    EXPECT_TRUE(during);
    ExpectOneGoodRun();
    EXPECT_EQ(Focus(), Program());
}

TEST_F(WindowInputTest, MoreKeysDuringARunStartedWithTheMouseChangeNothingAndProgramGetsTheFocusBack)
{
    ReadyToProgram();
    Program()->setFocus();
    bool during = false;
    DuringTheRun([&] {
        during = true;
        Press(Qt::Key_Space);
        Press(Qt::Key_Space);
        Press(Qt::Key_Return);
    });
    QTest::mouseClick(Program(), Qt::LeftButton);
    EXPECT_TRUE(during);
    ExpectOneGoodRun();
    EXPECT_EQ(Focus(), Program());
}

TEST_F(WindowInputTest, BreakIsReachedByTabDuringARunAndItsOwnHidingPassesTheFocusToNothing)
{
    ReadyToProgram();
    Program()->setFocus();
    auto* breakButton = Widget<QPushButton>(form->BreakButton);
    bool reached = false;
    DuringTheRun([&] {
        for (int i = 0; i < 20 && Focus() != breakButton; ++i) Press(Qt::Key_Tab);
        reached = Focus() == breakButton;
        if (!reached) return;
        Press(Qt::Key_Space);
        // "Break" hid itself; a second press of the key goes nowhere.
        EXPECT_EQ(Focus(), view->Window());
        Press(Qt::Key_Space);
        Press(Qt::Key_Return);
    });
    Press(Qt::Key_Space);
    ASSERT_TRUE(reached);
    EXPECT_EQ(LogCount(*form, "User break"), 1);
    EXPECT_FALSE(loop.Terminated());
    EXPECT_TRUE(view->Window()->isVisible());
    EXPECT_EQ(LogCount(*form, "Target : USB Host"), 1);
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_FALSE(form->CheckBox4->Checked());
    EXPECT_FALSE(form->InAutoCheckBox->Checked());
    // The user had put the focus on "Break", not on "Program": it stays with
    // the window.
    EXPECT_EQ(Focus(), view->Window());
}

TEST_F(WindowInputTest, EnterPressesTheFocusedPushButton)
{
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    auto* selectAll = Widget<QPushButton>(form->Button7);
    auto* unselectAll = Widget<QPushButton>(form->Button6);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        selectAll->setFocus();
        Press(key);
        EXPECT_TRUE(form->CheckBox1->Checked()) << key;
        EXPECT_TRUE(form->CheckBox4->Checked()) << key;
        unselectAll->setFocus();
        Press(key);
        EXPECT_FALSE(form->CheckBox1->Checked()) << key;
        EXPECT_FALSE(form->CheckBox4->Checked()) << key;
    }
}

TEST_F(WindowInputTest, EnterInAFileBoxOrWithoutAFocusedPushButtonStartsNothing)
{
    ReadyToProgram();
    auto* edit = Widget<QComboBox>(form->ComboBox1)->lineEdit();
    edit->setFocus();
    edit->selectAll();
    const std::string path = dir.Path() + "/typed.bin";
    for (char ch : path) QTest::keyClick(view->Window()->windowHandle(), ch);
    ASSERT_EQ(form->ComboBox1->Text(), path);
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    // No default button: the focus on the window itself.
    view->Window()->setFocus();
    Press(Qt::Key_Return);
    EXPECT_TRUE(kvm->Commands().empty());
    EXPECT_EQ(LogCount(*form, "Target : USB Host"), 0);
    EXPECT_EQ(form->ComboBox1->Count(), 0);
    EXPECT_TRUE(form->InProgButton->Enabled());
}

QAccessibleActionInterface* Actions(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->actionInterface() : nullptr;
}

TEST_F(WindowInputTest, EveryRouteThatChangesACheckBoxReachesTheModelOnce)
{
    ShowConnected();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    const auto clicks = CountOnClick(form->CheckBox1);
    auto* box = Widget<QCheckBox>(form->CheckBox1);
    QAccessibleActionInterface* actions = Actions(box);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    struct Route {
        const char* Name;
        std::function<void()> Do;
    };
    const std::vector<Route> routes = {
        {"Toggle action", [&] { actions->doAction(QAccessibleActionInterface::toggleAction()); }},
        {"Toggle action", [&] { actions->doAction(QAccessibleActionInterface::toggleAction()); }},
        {"mouse", [&] { QTest::mouseClick(box, Qt::LeftButton); }},
        {"mouse", [&] { QTest::mouseClick(box, Qt::LeftButton); }},
        {"Space", [&] {
             box->setFocus();
             Press(Qt::Key_Space);
         }},
        {"Space", [&] { Press(Qt::Key_Space); }},
        {"call on the widget", [&] { box->setChecked(!box->isChecked()); }},
        {"call on the widget", [&] { box->toggle(); }},
    };
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const bool before = form->CheckBox1->Checked();
        routes[i].Do();
        EXPECT_EQ(*clicks, static_cast<int>(i) + 1) << routes[i].Name;
        EXPECT_NE(form->CheckBox1->Checked(), before) << routes[i].Name;
        EXPECT_EQ(box->isChecked(), form->CheckBox1->Checked()) << routes[i].Name;
        // OnClick ran the rule: connected, so "Program" follows the box.
        EXPECT_EQ(form->InProgButton->Enabled(), form->CheckBox1->Checked()) << routes[i].Name;
        EXPECT_EQ(Program()->isEnabled(), form->CheckBox1->Checked()) << routes[i].Name;
    }
}

TEST_F(WindowInputTest, TheRadioButtonShowsAndTakesItsStateWhateverTheRoute)
{
    Show();
    auto* radio = Widget<QRadioButton>(form->RadioButton1);
    ASSERT_TRUE(radio->isChecked());
    form->RadioButton1->SetChecked(false);
    EXPECT_FALSE(radio->isChecked());
    QAccessibleActionInterface* actions = Actions(radio);
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(form->RadioButton1->Checked());
    EXPECT_TRUE(radio->isChecked());
    form->RadioButton1->SetChecked(false);
    radio->setChecked(true);
    EXPECT_TRUE(form->RadioButton1->Checked());
}

TEST_F(WindowInputTest, PressActionOnProgramStartsOneRun)
{
    ReadyToProgram();
    QAccessibleActionInterface* actions = Actions(Program());
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(PumpUntil(loop, [&] { return LogCount(*form, "Program OK") > 0 && !form->CommandInProgress(); }));
    ExpectOneGoodRun();
}

}  // namespace
