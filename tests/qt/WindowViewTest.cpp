// Bramvik's window in Qt: what the user sees follows the models at once, and
// what the user does becomes model calls.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "BramvikWindowFixture.h"
#include "platform/qt/PictureWidgets.h"
#include "programmer/Lamps.h"

namespace {

// Asks for the Active colour group by name, so the answer does not depend on whether the window
// has the focus when a test looks.
QColor TextColor(QWidget* w)
{
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

// One major version and the form's outer size expected for it. The client area stays 674 by 353,
// so the frame takes 16 by 42 pixels in the cases of 690 by 395, and 8 by 34 in those of 682 by
// 387.
struct SizeCase {
    unsigned Major;
    int OuterWidth, OuterHeight;
};

// Adds a SizeCase to the common fixture, so a TEST_P body runs once for each entry of the Versions
// list.
class WindowSizeTest : public BramvikWindowTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WindowSizeTest, ClientAreaKeepsTheDesignLayoutWhetherOrNotTheWindowWasEnlarged)
{
    const SizeCase c = GetParam();
    Show(c.Major);
    EXPECT_EQ(form->Width(), c.OuterWidth);
    EXPECT_EQ(form->Height(), c.OuterHeight);
    // The form counts its size with the frame and the Qt window without it, which is why the
    // form's size varies with the version while this one must not.
    QWidget* window = view->Window();
    EXPECT_EQ(window->size(), QSize(674, 353));

    auto* history = Widget<QListWidget>(form->HistoryListBox);
    EXPECT_EQ(history->geometry(), QRect(12, 167, 648, 148));
    EXPECT_EQ(Widget<QProgressBar>(form->ProgramProgressBar)->geometry(), QRect(12, 318, 648, 10));
    // The status bar at the bottom edge, across the whole client area.
    auto* bar = Widget<StatusBarWidget>(form->ProgStatusBar);
    // Stops the test on a null pointer, because the lines below dereference it.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(0, 353 - 22, 674, 22));
    // QRect::bottom() is top + height - 1: the log ends at 167 + 148 - 1 = 314, and the bar begins
    // at 353 - 22 = 331.
    EXPECT_GE(bar->geometry().top(), history->geometry().bottom());
}

INSTANTIATE_TEST_SUITE_P(Versions, WindowSizeTest,
                         ::testing::Values(SizeCase{6, 690, 395}, SizeCase{10, 690, 395}, SizeCase{5, 682, 387},
                                           SizeCase{0, 682, 387}));

TEST_F(BramvikWindowTest, FirstShowingIsTheStartUpWindow)
{
    Show();
    QWidget* window = view->Window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QOV Firmware Update Utility V1.0"));
    EXPECT_EQ(Widget<QLabel>(form->StatusLabel)->text(), QString());
    auto* bar = Widget<StatusBarWidget>(form->ProgStatusBar);
    // An ASSERT, since the lines below index panels 0 to 2 and must not run with fewer.
    ASSERT_EQ(bar->PanelCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->PanelText(i), QString()) << "panel " << i;
    // Panels at their widths; the last one reaches the bar's right end.
    EXPECT_EQ(bar->PanelRect(0).width(), 50);
    EXPECT_EQ(bar->PanelRect(1).width(), 400);
    // QRect::right() is left + width - 1, so a panel that touches the bar's end has its right edge
    // at width() - 1.
    EXPECT_EQ(bar->PanelRect(2).right(), bar->width() - 1);
    // The mask drops the vertical flags, which Qt keeps in the same value, so that only the
    // horizontal alignment is compared.
    EXPECT_EQ(bar->PanelLabel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(bar->PanelLabel(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // QImage's comparison looks at the contents, so this holds for an equal picture and does not
    // need the same image object.
    EXPECT_EQ(Widget<PictureWidget>(form->ConnectBallImage)->Picture(), ToQImage(GrayBall()));
    EXPECT_TRUE(Widget<QGroupBox>(form->InnerGroupBox)->isVisible());
    EXPECT_EQ(Widget<QGroupBox>(form->InnerGroupBox)->title(), QStringLiteral("On Board Programmer"));
    EXPECT_FALSE(Widget<QGroupBox>(form->ExternalGroupBox)->isVisible());
    // A row's controls sit inside their group box.
    auto* combo = Widget<QComboBox>(form->ComboBox1);
    EXPECT_EQ(combo->parentWidget(), Widget<QGroupBox>(form->InnerGroupBox));
    EXPECT_EQ(combo->geometry(), QRect(180, 20, 420, 24));
    // What the form keeps hidden stays hidden.
    for (const TControl* hidden : {static_cast<const TControl*>(form->DevListBox),
                                   static_cast<const TControl*>(form->Gray_Image),
                                   static_cast<const TControl*>(form->Green_Image),
                                   static_cast<const TControl*>(form->BreakButton)})
        EXPECT_FALSE(view->WidgetOf(*hidden)->isVisible()) << hidden->Name();
}

// One ShowStatus call has to arrive in four places: the label's text, its colour, panel 1 of the
// status bar and a new, selected log line. SetStatusColor afterwards recolours the label alone,
// without another text.
TEST_F(BramvikWindowTest, StatusStepReachesLineColourPanelAndLog)
{
    Show();
    form->ShowStatus("KVM Programmer is time out.", clRed);
    auto* label = Widget<QLabel>(form->StatusLabel);
    EXPECT_EQ(label->text(), QStringLiteral("KVM Programmer is time out."));
    EXPECT_EQ(TextColor(label), QColor(255, 0, 0));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(Widget<StatusBarWidget>(form->ProgStatusBar)->PanelText(1), QStringLiteral("KVM Programmer is time out."));
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("KVM Programmer is time out."));
    EXPECT_EQ(log->currentRow(), 0);

    form->SetStatusColor(clGreen);
    // clGreen is the half-bright green 0,128,0 and not Qt::green, which is 0,255,0.
    EXPECT_EQ(TextColor(label), QColor(0, 128, 0));
    form->SetStatusColor(clBlue);
    EXPECT_EQ(TextColor(label), QColor(0, 0, 255));
    // Status texts are never markup.
    form->SetStatusLine("<b>not bold</b>");
    // QLabel starts out with AutoText, which would take the tags for rich text and hide them. The
    // format is checked because text() returns the same string in both cases.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(BramvikWindowTest, LogFollowsLinesAndSelectionAndScrollsToTheSelectedLine)
{
    Show();
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    // Forty lines are more than a box 148 pixels high can show, so the list has to scroll. They
    // take the indexes 0 to 39, and the blank line after them takes 40.
    for (int i = 0; i < 40; ++i) form->AddLogLine("line " + std::to_string(i));
    form->AddBlankLine();
    ASSERT_EQ(log->count(), 41);
    EXPECT_EQ(log->item(40)->text(), QString());
    // The blank line leaves the selection on the last text line, in view.
    EXPECT_EQ(log->currentRow(), 39);
    EXPECT_GT(log->verticalScrollBar()->value(), 0);
    // visualItemRect() gives viewport coordinates, so an overlap with the viewport's own rectangle
    // means that at least part of the line can be seen.
    EXPECT_TRUE(log->viewport()->rect().intersects(log->visualItemRect(log->item(39))));

    form->HistoryListBox->Clear();
    EXPECT_EQ(log->count(), 0);
    // Adding after Clear shows that the widget counts from zero again: the new line must be item
    // 0, with no rest of the 41 earlier ones.
    form->AddLogLine("again");
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("again"));
}

TEST_F(BramvikWindowTest, LampsButtonsBoxesAndProgressFollowTheirModels)
{
    Show();
    // The second argument is only the source of the picture. Green_Image itself stays hidden on
    // the form, and Image1 takes over what it holds.
    form->SetLamp(form->Image1, form->Green_Image);
    auto* lamp = Widget<PictureWidget>(form->Image1);
    EXPECT_EQ(lamp->Picture(), ToQImage(GreenBall()));
    EXPECT_TRUE(lamp->Stretched());
    // The 16-pixel lamp shows the 32-pixel ball scaled down: green in the middle.
    const QImage drawn = lamp->grab().toImage();
    EXPECT_EQ(drawn.size(), QSize(16, 16));
    const QColor middle = drawn.pixelColor(8, 8);
    // A lead of 40 over red and blue leaves room for shading and smoothing, yet a grey ball, whose
    // three channels are about equal, fails it.
    EXPECT_GT(middle.green(), middle.red() + 40);
    EXPECT_GT(middle.green(), middle.blue() + 40);
    form->ShowConnectionLamp(true);
    EXPECT_EQ(Widget<PictureWidget>(form->ConnectBallImage)->Picture(), ToQImage(GreenBall()));
    EXPECT_FALSE(Widget<PictureWidget>(form->ConnectBallImage)->Stretched());

    auto* program = Widget<QPushButton>(form->InProgButton);
    form->DisableProgramButtons();
    EXPECT_FALSE(program->isEnabled());
    // BreakButton starts hidden, so it is switched on first and off again; checking only the
    // second step would pass even if the widget ignored the model.
    form->BreakButton->SetVisible(true);
    EXPECT_TRUE(Widget<QPushButton>(form->BreakButton)->isVisible());
    form->BreakButton->SetVisible(false);
    EXPECT_FALSE(Widget<QPushButton>(form->BreakButton)->isVisible());

    form->CheckBox4->SetChecked(true);
    EXPECT_TRUE(Widget<QCheckBox>(form->CheckBox4)->isChecked());

    // Both entries go in at position 0, so the later one pushes the earlier one down: a.usb ends
    // at index 0 and b.usb at index 1, the one selected next.
    form->ComboBox1->Insert(0, "/fw/b.usb");
    form->ComboBox1->Insert(0, "/fw/a.usb");
    form->ComboBox1->SetItemIndex(1);
    auto* combo = Widget<QComboBox>(form->ComboBox1);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("/fw/a.usb"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("/fw/b.usb"));
    // This text matches no entry, so the widget must show it in its edit field and cannot get
    // there by choosing an index.
    form->ComboBox1->SetText("/typed/name.usb");
    EXPECT_EQ(combo->currentText(), QStringLiteral("/typed/name.usb"));

    form->ProgramProgressBar->SetPosition(40);
    EXPECT_EQ(Widget<QProgressBar>(form->ProgramProgressBar)->value(), 40);

    form->ProgStatusBar->SetPanelText(2, "QOV KVM Switch Programmer T1");
    EXPECT_EQ(Widget<StatusBarWidget>(form->ProgStatusBar)->PanelText(2), QStringLiteral("QOV KVM Switch Programmer T1"));
}

// Goes the whole way round: the click on the widget runs the form's handler, the handler changes
// the check box models, and their widgets follow. Model and widget are therefore both checked.
TEST_F(BramvikWindowTest, ClickOnAButtonRunsItsHandler)
{
    Show();
    Click(Widget<QPushButton>(form->Button7));  // "Select All"
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_TRUE(Widget<QCheckBox>(form->CheckBox1)->isChecked());
    Click(Widget<QPushButton>(form->Button6));  // "UnSelect All"
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_FALSE(Widget<QCheckBox>(form->CheckBox4)->isChecked());
}

TEST_F(BramvikWindowTest, TickingACheckBoxRunsItsOnClickOnce)
{
    // The programmer has to be connected first, because the handler enables InProgButton only when
    // a connection and a ticked row come together.
    ShowConnected();
    const auto clicks = CountOnClick(form->CheckBox1);
    auto* box = Widget<QCheckBox>(form->CheckBox1);
    Click(box);
    // The user's tick goes from widget to model, and a model's change also goes back to its
    // widget. A count of exactly 1 shows that this return trip does not raise a second OnClick.
    EXPECT_EQ(*clicks, 1);
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_TRUE(box->isChecked());
    // Its handler ran the rule: connected and a row ticked.
    EXPECT_TRUE(Widget<QPushButton>(form->InProgButton)->isEnabled());
    Click(box);
    EXPECT_EQ(*clicks, 2);
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Widget<QPushButton>(form->InProgButton)->isEnabled());
}

// An editable QComboBox by default adds the typed text to its list when Return is pressed. Here
// the entries belong to the model, so both counts must stay 0 while the text itself is kept.
TEST_F(BramvikWindowTest, EditingAComboBoxSetsTheModelsTextAndAddsNoEntry)
{
    Show();
    auto* combo = Widget<QComboBox>(form->ComboBox1);
    Type(combo->lineEdit(), QStringLiteral("/fw/USB Host.usb"));
    EXPECT_EQ(form->ComboBox1->Text(), "/fw/USB Host.usb");
    Key(combo->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(form->ComboBox1->Count(), 0);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(form->ComboBox1->Text(), "/fw/USB Host.usb");
    // One more key after Return shows that the field is still tied to the model: the final "b"
    // goes, and the model's text ends in ".us".
    Key(combo->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form->ComboBox1->Text(), "/fw/USB Host.us");
}

TEST_F(BramvikWindowTest, PickingAnEntrySelectsItInTheModel)
{
    Show();
    form->ComboBox5->Insert(0, "/fw/second.osd");
    form->ComboBox5->Insert(0, "/fw/first.osd");
    form->ComboBox5->SetItemIndex(0);
    // The two insertions at 0 leave first.osd at index 0 and second.osd at 1, so a single Down on
    // the closed box moves the choice from 0 to 1.
    Key(Widget<QComboBox>(form->ComboBox5), Qt::Key_Down);
    EXPECT_EQ(form->ComboBox5->ItemIndex(), 1);
    EXPECT_EQ(form->ComboBox5->Text(), "/fw/second.osd");
}

TEST_F(BramvikWindowTest, ClickOnALogLineSelectsItInTheModelAndFocusAloneSelectsNothing)
{
    Show();
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    // Blank lines do not take the selection, which gives a log that has rows but no selected one,
    // the state the focus check needs.
    form->AddBlankLine();
    form->AddBlankLine();
    ASSERT_EQ(form->HistoryListBox->ItemIndex(), -1);
    // A Qt item view that gains the focus without a current row makes one current by itself. That
    // must not reach the model as if the user had selected a line.
    log->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(form->HistoryListBox->ItemIndex(), -1);

    int clicks = 0;
    form->HistoryListBox->OnClick = TNotifyEvent::Of([&](TObject*) { ++clicks; });
    const QPoint onSecond = log->visualItemRect(log->item(1)).center();
    // The mouse events go to the viewport, which is what receives them in a Qt scroll area, and
    // the point from visualItemRect() is already in its coordinates.
    SendMouse(log->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, onSecond);
    SendMouse(log->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, onSecond);
    EXPECT_EQ(form->HistoryListBox->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    // The program's next line takes the selection, in the widget too.
    form->AddLogLine("next");
    // The clicked row 1 must lose its selection when "next" arrives as row 2. The size check
    // catches a list that keeps both selected.
    EXPECT_EQ(log->selectedItems().size(), 1);
    EXPECT_EQ(log->row(log->selectedItems().first()), 2);
}

TEST_F(BramvikWindowTest, DoubleClickOnTheLogClearsIt)
{
    Show();
    form->AddLogLine("one");
    form->AddLogLine("two");
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    DoubleClick(log->viewport(), log->visualItemRect(log->item(0)).center());
    EXPECT_EQ(form->HistoryListBox->Count(), 0);
    EXPECT_EQ(log->count(), 0);
}

TEST_F(BramvikWindowTest, LogMenuOffersTheModelsItemsWithTheirAcceleratorsAndRunsTheChosenOne)
{
    Show();
    for (const char* line : {"one", "two", "three"}) form->AddLogLine(line);
    auto* log = Widget<QListWidget>(form->HistoryListBox);
    const QPoint onFirst = log->visualItemRect(log->item(0)).center();

    // The right button leaves the selection on the last line.
    SendMouse(log->viewport(), QEvent::MouseButtonPress, Qt::RightButton, onFirst);
    SendMouse(log->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, onFirst);
    EXPECT_EQ(form->HistoryListBox->ItemIndex(), 2);

    // While the menu is open, a message of the loop looks at it and presses
    // the accelerator of "Clear &Log".
    QStringList shown;
    int tries = 0;
    // A std::function, because the lambda must be able to post itself again by name. It looks up
    // to 200 times, 10 ms apart, so about two seconds; if no menu comes up, shown stays empty and
    // the comparison below fails.
    std::function<void()> pressL = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 200) loop.PostAfter(10, pressL);
            return;
        }
        for (QAction* a : menu->actions()) shown << a->text();
        Key(menu, Qt::Key_L, QStringLiteral("l"));
    };
    // Has to be posted before the event is sent: the menu runs inside sendEvent, and nothing after
    // that line executes until the menu has closed.
    loop.Post(pressL);
    // The event carries its position twice, in the viewport's coordinates and in the screen's, and
    // the two must name the same point.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onFirst, log->viewport()->mapToGlobal(onFirst));
    QApplication::sendEvent(log->viewport(), &menuEvent);

    // QAction::text() keeps the ampersands, so this checks the accelerator letters as well as the
    // words and their order.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Clear &Log"), QStringLiteral("Clear All &File List")}));
    EXPECT_EQ(form->HistoryListBox->Count(), 0);
    EXPECT_EQ(log->count(), 0);
}

// What a screen reader reads for a widget.
QString AccessibleName(QWidget* w)
{
    // The interface belongs to Qt's accessibility cache and must not be deleted here. Without one
    // the name comes back empty, so a comparison fails and nothing dereferences null.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

TEST_F(BramvikWindowTest, ScreenReaderNamesTheChoosersFileBoxesAndLog)
{
    Show();
    // Holding a const TControl* lets buttons, combo boxes and the list stand in one table without
    // casts.
    struct Named {
        const TControl* Control;
        const char* Name;
    };
    for (const Named& n : {Named{form->SpeedButton1, "Choose the USB Host file"},
                           Named{form->SpeedButton5, "Choose the OSD file"},
                           Named{form->SpeedButton4, "Choose the Host file"}, Named{form->ComboBox1, "USB Host file"},
                           Named{form->ComboBox5, "OSD file"}, Named{form->ComboBox4, "Host file"},
                           Named{form->HistoryListBox, "Log"}}) {
        QWidget* w = view->WidgetOf(*n.Control);
        EXPECT_EQ(AccessibleName(w), QString::fromUtf8(n.Name)) << n.Control->Name();
        // The edit of a file box is what takes the focus.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The line edit is a widget of its own with its own interface, so a name given to the
            // combo box alone would not be read while the user types.
            EXPECT_EQ(AccessibleName(combo->lineEdit()), QString::fromUtf8(n.Name)) << n.Control->Name();
        }
    }
    // Captions stay as designed.
    EXPECT_EQ(Widget<QToolButton>(form->SpeedButton1)->text(), QStringLiteral("..."));
    // A check box needs no separate name: Qt takes it from the caption. The choosers differ
    // because "..." would tell a listener nothing.
    EXPECT_EQ(AccessibleName(Widget<QCheckBox>(form->CheckBox1)), QStringLiteral("USB Host"));
}

TEST_F(BramvikWindowTest, LampsTellTheirStateToAScreenReader)
{
    Show();
    auto name = [&](const TImage* lamp) { return AccessibleName(view->WidgetOf(*lamp)); };
    for (const TImage* lamp : {form->ConnectBallImage, form->Image1, form->Image5, form->Image4}) {
        EXPECT_EQ(name(lamp), QStringLiteral("idle")) << lamp->Name();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view->WidgetOf(*lamp))->role(), QAccessible::Graphic);
    }
    form->ShowConnectionLamp(true);
    EXPECT_EQ(name(form->ConnectBallImage), QStringLiteral("connected"));
    form->ShowConnectionLamp(false);
    EXPECT_EQ(name(form->ConnectBallImage), QStringLiteral("idle"));
    struct Shown {
        const TImage* Source;
        const char* Name;
    };
    // Gray comes last on purpose of the check: "idle" then has to replace "failed", and cannot be
    // left over from the start.
    for (const Shown& s : {Shown{form->Blue_Image, "programming"}, Shown{form->Green_Image, "programmed"},
                           Shown{form->Red_Image, "failed"}, Shown{form->Gray_Image, "idle"}}) {
        form->SetLamp(form->Image5, s.Source);
        EXPECT_EQ(name(form->Image5), QString::fromUtf8(s.Name)) << s.Source->Name();
    }
}

TEST_F(BramvikWindowTest, TheLogIsAListWhoseItemsAreItsLines)
{
    Show();
    form->AddLogLine("Target : USB Host");
    form->AddBlankLine();
    form->AddLogLine("Program OK");
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(Widget<QListWidget>(form->HistoryListBox));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->role(), QAccessible::List);
    // The blank line in the middle must count as a child too; if it were skipped, the count would
    // be 2 and the lines after it would shift.
    ASSERT_EQ(log->childCount(), 3);
    const QStringList lines{QStringLiteral("Target : USB Host"), QString(), QStringLiteral("Program OK")};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = log->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(item->text(QAccessible::Name), lines[i]) << i;
    }
}

TEST_F(BramvikWindowTest, TextsTooLongForTheStatusLineOrAPanelAreElidedWithTheWholeTextAsTooltip)
{
    // A programmer whose serial has 16 characters.
    kvm = std::make_shared<SimKvmProgrammer>("0123456789ABCDEF");
    // Comes after the new kvm is set, so that the connection is made with the long serial and its
    // description reaches the status bar.
    ShowConnected();
    // The description has 42 characters, and " is connected." brings the other text to 56. Panel 2
    // has only what the panels of 50 and 400 pixels leave of 674, about 224.
    const QString description = QStringLiteral("QOV KVM Switch Programmer 0123456789ABCDEF");
    const QString connected = description + QStringLiteral(" is connected.");
    auto* line = Widget<ElidedLabel>(form->StatusLabel);
    auto* bar = Widget<StatusBarWidget>(form->ProgStatusBar);
    ASSERT_NE(line, nullptr);
    struct Shown {
        ElidedLabel* Label;
        QString Text;
    };
    int elided = 0;
    for (const Shown& s : {Shown{line, connected}, Shown{bar->PanelLabel(1), connected},
                           Shown{bar->PanelLabel(2), description}}) {
        // The whole text is the label's, and what a screen reader reads.
        EXPECT_EQ(s.Label->text(), s.Text);
        EXPECT_EQ(AccessibleName(s.Label), s.Text);
        const QString shown = s.Label->ShownText();
        // Whether a text fits depends on the machine's font, so both outcomes are accepted, each
        // with its own rule: no tooltip when shown whole, the full text as tooltip when cut.
        if (shown == s.Text) {
            EXPECT_TRUE(s.Label->toolTip().isEmpty()) << s.Text.toStdString();
            continue;
        }
        ++elided;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // chopped(1) takes off the ellipsis, U+2026, a single character. What remains must be the
        // beginning of the full text, so the cut is at the end and not in the middle.
        EXPECT_TRUE(s.Text.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_EQ(s.Label->toolTip(), s.Text);
    }
    // Panel 2 cannot hold the description by far; the status line (400
    // pixels, bold) holds the connected text only with a narrow font.
    EXPECT_NE(bar->PanelLabel(2)->ShownText(), description);
    // Compares two yes-or-no answers: the line is shortened exactly when the text's measured width
    // exceeds the label's width. This holds for wide and narrow fonts alike.
    EXPECT_EQ(line->ShownText() != connected, line->fontMetrics().horizontalAdvance(connected) > line->width());
    EXPECT_GE(elided, 1);

    // A text that fits is drawn whole, without a tooltip.
    form->ShowStatus("Program OK", clBlue);
    EXPECT_EQ(line->ShownText(), QStringLiteral("Program OK"));
    EXPECT_TRUE(line->toolTip().isEmpty());
    EXPECT_TRUE(bar->PanelLabel(1)->toolTip().isEmpty());
}

// A dark desktop theme for one test.
class DarkDesktop {
public:
    // The old palette is copied in the initializer, before the body replaces it. The destructor
    // puts it back even when an ASSERT leaves the test early, so later tests do not inherit the
    // dark colours.
    DarkDesktop() : FSaved(QApplication::palette()) { QApplication::setPalette(Dark(QColor(0x20, 0x20, 0x20))); }
    ~DarkDesktop() { QApplication::setPalette(FSaved); }
    // A copy would set the saved palette a second time when it is destroyed, so copying is ruled
    // out.
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

    static QPalette Dark(const QColor& window)
    {
        // This constructor derives the remaining roles from the button and window colours. The
        // roles set below are the ones the test relies on: a base darker still (darker(150) takes
        // 32 to about 21) and white text.
        QPalette p(window, window);
        p.setColor(QPalette::Base, window.darker(150));
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::ButtonText, Qt::white);
        return p;
    }

private:
    QPalette FSaved;
};

TEST_F(BramvikWindowTest, UnderADarkDesktopPaletteTheWindowKeepsItsLightOne)
{
    // Must stand before Show, so that the widgets are created while the dark palette is already in
    // force.
    DarkDesktop dark;
    Show();
    form->ShowStatus("KVM Programmer is time out.", clRed);
    auto expectLight = [&](const char* when) {
        // The braced list needs one common element type, hence the casts from the different
        // control classes.
        for (const TControl* c : {static_cast<const TControl*>(form->StatusLabel),
                                  static_cast<const TControl*>(form->CheckBox1),
                                  static_cast<const TControl*>(form->ComboBox1),
                                  static_cast<const TControl*>(form->HistoryListBox),
                                  static_cast<const TControl*>(form->InProgButton),
                                  static_cast<const TControl*>(form->ProgStatusBar)}) {
            const QPalette p = view->WidgetOf(*c)->palette();
            // Lightness runs from 0 to 255. The dark theme's window colour is at 32, so 200
            // separates the two palettes with a wide margin.
            EXPECT_GT(p.color(QPalette::Window).lightness(), 200) << when << " " << c->Name();
            EXPECT_GT(p.color(QPalette::Base).lightness(), 200) << when << " " << c->Name();
            EXPECT_GT(p.color(QPalette::Button).lightness(), 200) << when << " " << c->Name();
        }
        // The text is checked as well as the background, because a light background with the
        // desktop's white text would be unreadable.
        EXPECT_LT(Widget<QPushButton>(form->InProgButton)->palette().color(QPalette::ButtonText).lightness(), 80)
            << when;
        EXPECT_LT(TextColor(Widget<QCheckBox>(form->CheckBox1)).lightness(), 80) << when;
        EXPECT_EQ(TextColor(Widget<QLabel>(form->StatusLabel)), QColor(255, 0, 0)) << when;
        EXPECT_GT(view->Window()->palette().color(QPalette::Window).lightness(), 200) << when;
    };
    expectLight("dark at start");
    // The desktop switches themes while the program runs.
    QApplication::setPalette(DarkDesktop::Dark(QColor(0x30, 0x28, 0x40)));
    expectLight("switched");
    // After the theme switch a new status colour must still get through to the label.
    form->ShowStatus("Program OK", clBlue);
    EXPECT_EQ(TextColor(Widget<QLabel>(form->StatusLabel)), QColor(0, 0, 255));
}

// Covers both ways of drawing: ConnectBallImage shows its picture unscaled, and Image1 stretches
// it, where smoothing could leave a light rim.
TEST_F(BramvikWindowTest, LampsHaveTransparentCorners)
{
    Show();
    form->ShowConnectionLamp(true);
    form->SetLamp(form->Image1, form->Red_Image);
    for (const TImage* lamp : {form->ConnectBallImage, form->Image1}) {
        auto* w = Widget<PictureWidget>(lamp);
        // Drawn onto black, nothing light shows around the ball.
        QImage onBlack(w->size(), QImage::Format_ARGB32_Premultiplied);
        onBlack.fill(Qt::black);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&onBlack);
            // Empty flags leave out DrawWindowBackground, which is on by default and would fill
            // the corners with the widget's background.
            w->render(&p, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        const int last = w->width() - 1;
        for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            EXPECT_EQ(onBlack.pixelColor(corner), QColor(Qt::black)) << lamp->Name();
        const QColor middle = onBlack.pixelColor(w->width() / 2, w->height() / 2);
        // A lamp that drew nothing would pass the corner checks, so the middle must also be
        // clearly brighter than black.
        EXPECT_GT(std::max({middle.red(), middle.green(), middle.blue()}), 100) << lamp->Name();
    }
}

TEST_F(BramvikWindowTest, UserResizingIsTheModelsSizeUntilTheNextLayout)
{
    Show();
    QWidget* window = view->Window();
    window->resize(760, 420);
    // The new size reaches the model through the event loop, so the test waits for it. The model
    // holds the outer size, which is why the frame is added to 420 and 760.
    ASSERT_TRUE(QtUntil([&] { return form->Height() == 420 + view->FrameHeight(); }));
    EXPECT_EQ(form->Width(), 760 + view->FrameWidth());
    // Controls keep their places; the status bar stays at the bottom.
    EXPECT_EQ(Widget<QListWidget>(form->HistoryListBox)->geometry(), QRect(12, 167, 648, 148));
    // The bar takes the new width and starts at 420 - 22 = 398, while the log above keeps its 648
    // pixels in the wider window.
    EXPECT_EQ(Widget<StatusBarWidget>(form->ProgStatusBar)->geometry(), QRect(0, 420 - 22, 760, 22));

    form->ArrangeLayout(0);
    EXPECT_EQ(window->height(), 353);
    // Back at 353 pixels, the bar starts at 331 and its last row is 331 + 22 - 1 = 352.
    EXPECT_EQ(Widget<StatusBarWidget>(form->ProgStatusBar)->geometry().bottom(), 352);
}

}  // namespace
