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
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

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

TEST_F(WindowInputTest, FocusTheUserMovesDuringARunStaysWhereTheUserPutIt)
{
    ReadyToProgram();
    Program()->setFocus();
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    bool reached = false;
    DuringTheRun([&] {
        for (int i = 0; i < 20 && Focus() != log; ++i) Press(Qt::Key_Tab);
        reached = Focus() == log;
    });
    Press(Qt::Key_Space);
    ASSERT_TRUE(reached);
    ExpectOneGoodRun();
    // "Program" was enabled again after the user had chosen the log: the
    // focus stays on the log.
    EXPECT_TRUE(Program()->isEnabled());
    EXPECT_EQ(Focus(), log);
}

TEST_F(WindowInputTest, AGroupHiddenWithTheFocusInsideLeavesTheFocusWithTheWindow)
{
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    // Every successful search hides the external group, whose file box may
    // hold the focus (its edit gives the focus to the box). Shown without its
    // layout, the group lies under the log, out of the mouse's reach.
    form->ExternalGroupBox->SetVisible(true);
    auto* hostFile = Widget<QComboBox>(form->ComboBox4);
    hostFile->lineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(Focus(), hostFile);
    bus.Plug(kvm);
    ASSERT_TRUE(PumpUntil(loop, [&] { return form->Connected(); }));
    ASSERT_FALSE(Widget<QGroupBox>(form->ExternalGroupBox)->isVisible());
    EXPECT_EQ(Focus(), view->Window());

    // A push button of the on-board group: Qt would pass its focus on along
    // the chain, out of the group, to "Exit" or the log.
    auto* selectAll = Widget<QPushButton>(form->Button7);
    selectAll->setFocus();
    ASSERT_EQ(Focus(), selectAll);
    form->InnerGroupBox->SetVisible(false);
    EXPECT_EQ(Focus(), view->Window());
}

TEST_F(WindowInputTest, AKeptFocusComesBackOnlyOnceItsButtonCanTakeIt)
{
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    auto* selectAll = Widget<QPushButton>(form->Button7);
    selectAll->setFocus();
    ASSERT_EQ(Focus(), selectAll);
    // The window keeps the focus for "Select All" from its disabling on.
    // Enabled in a hidden group, the button cannot take it (Qt would give it
    // to the hidden button all the same), so the window keeps it; showing the
    // group gives nothing back, and only the next enabling, with the group
    // shown, gives it back.
    struct Step {
        const char* Name;
        std::function<void()> Do;
        QWidget* Focus;
    };
    const std::vector<Step> steps = {
        {"disabled", [&] { form->Button7->SetEnabled(false); }, view->Window()},
        {"its group hidden", [&] { form->InnerGroupBox->SetVisible(false); }, view->Window()},
        {"enabled in the hidden group", [&] { form->Button7->SetEnabled(true); }, view->Window()},
        {"the group shown", [&] { form->InnerGroupBox->SetVisible(true); }, view->Window()},
        {"disabled again", [&] { form->Button7->SetEnabled(false); }, view->Window()},
        {"enabled again", [&] { form->Button7->SetEnabled(true); }, selectAll},
    };
    for (const Step& step : steps) {
        step.Do();
        EXPECT_EQ(Focus(), step.Focus) << step.Name;
    }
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

TEST_F(WindowInputTest, EnterPressesOnceFromEitherKeyHeldOrNotAndNeverWithShiftOrCtrl)
{
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
    auto* selectAll = Widget<QPushButton>(form->Button7);
    const auto clicks = CountOnClick(form->Button7);
    QWindow* window = view->Window()->windowHandle();
    struct Case {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        // Auto-repeated presses between the first press and the release.
        int Repeats;
        int Clicks;
    };
    const std::vector<Case> cases = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"held Return", Qt::Key_Return, Qt::NoModifier, 3, 1},
        {"held keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 3, 1},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Shift+keypad Enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, 0, 0},
        {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 0, 0},
    };
    for (const Case& c : cases) {
        selectAll->setFocus();
        *clicks = 0;
        const QString text(QChar::fromLatin1(QTest::keyToAscii(c.Key)));
        QTest::keyPress(window, c.Key, c.Modifiers);
        // As the window system repeats a held key: a release and a press,
        // both marked as repeated.
        for (int i = 0; i < c.Repeats; ++i) {
            QTest::simulateEvent(window, false, c.Key, c.Modifiers, text, true);
            QTest::simulateEvent(window, true, c.Key, c.Modifiers, text, true);
        }
        QTest::keyRelease(window, c.Key, c.Modifiers);
        EXPECT_EQ(*clicks, c.Clicks) << c.Name;
        EXPECT_EQ(Focus(), selectAll) << c.Name;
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
