// The rows' file boxes, the "..." choosers and the move to the top of a list.

#include <gmock/gmock.h>

#include "testing/ScriptedOpenDialog.h"
#include "tests/unit/WindowFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Clicks the choosers of the main form with no user present and compares each combo box's list,
// index and text with what was picked. The scripted dialog has to be given its answer, Ok with a
// name or Cancel, before the click that opens it; it records the settings of each opening, which
// the tests then read back. SetUp creates the form, so a test can start on its controls at once.
// The later tests need no dialog: they call SortComboBox and FindInComboBox directly or click the
// menu entry that clears the lists.
class FileListsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Create makes the form that the tests reach through form. The scripted dialog, being a
        // member, already exists by then.
        Create();
    }
    // Adds the names in the order given, so the first one is entry 0.
    static void Fill(TComboBox* box, std::initializer_list<const char*> names)
    {
        for (const char* n : names) box->Add(n);
    }

    ScriptedOpenDialog dialog;
};

TEST_F(FileListsTest, ChoosersSetTheirOwnExtensionAndFilter)
{
    // Pointers to members let the table name controls without a form; ->* joins them to the form
    // of the running test.
    struct Row {
        TSpeedButton* TMainForm::*Button;
        TComboBox* TMainForm::*Box;
        const char* Ext;
    };
    const Row rows[] = {
        {&TMainForm::SpeedButton1, &TMainForm::ComboBox1, "*.USB"},
        {&TMainForm::SpeedButton5, &TMainForm::ComboBox5, "*.OSD"},
        {&TMainForm::SpeedButton4, &TMainForm::ComboBox4, "*.28"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Ext);
        // Ext + 1 skips the asterisk, so "*.28" makes the dialog return "/fw/new.28".
        dialog.Ok(std::string("/fw/new") + (r.Ext + 1));
        (form.get()->*r.Button)->Click();
        const auto& seen = dialog.Openings().back();
        EXPECT_EQ(seen.DefaultExt, r.Ext);
        // The pattern serves as its own description: "*.USB" gives the filter "*.USB|*.USB".
        EXPECT_EQ(seen.Filter, std::string(r.Ext) + "|" + r.Ext);
        TComboBox* box = form.get()->*r.Box;
        // Each row has its own box, still empty at this point, so the picked name must be its
        // single entry.
        EXPECT_THAT(box->Items(), ElementsAre(std::string("/fw/new") + (r.Ext + 1)));
        EXPECT_EQ(box->ItemIndex(), 0);
        EXPECT_EQ(box->Text(), box->Item(0));
    }
    // Choosing ticks no row, writes nothing and leaves the buttons alone.
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_FALSE(form->CheckBox4->Checked());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Status(), "");
    // The button rule disables this button when no row is ticked. That it is still enabled here
    // shows that the choosers do not apply the rule.
    EXPECT_TRUE(form->InProgButton->Enabled());
}

TEST_F(FileListsTest, ChoosingAListedNameSelectsItWhereItStands)
{
    Fill(form->ComboBox1, {"/a/A.usb", "/a/B.usb", "/a/C.usb"});
    dialog.Ok("/a/B.usb");
    form->SpeedButton1->Click();
    // Choosing a listed name leaves the order alone; moving an entry to the top is the work of
    // SortComboBox.
    EXPECT_THAT(form->ComboBox1->Items(), ElementsAre("/a/A.usb", "/a/B.usb", "/a/C.usb"));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(form->ComboBox1->Text(), "/a/B.usb");

    // Letter case counts: a second entry on top.
    dialog.Ok("/a/b.usb");
    form->SpeedButton1->Click();
    EXPECT_THAT(form->ComboBox1->Items(), ElementsAre("/a/b.usb", "/a/A.usb", "/a/B.usb", "/a/C.usb"));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(form->ComboBox1->Text(), "/a/b.usb");
}

TEST_F(FileListsTest, CancelChangesNothing)
{
    Fill(form->ComboBox5, {"/x/one.osd", "/x/two.osd"});
    // Selecting an entry also puts it in the box's text, and the chooser takes its folder from
    // that text.
    form->ComboBox5->SetItemIndex(1);
    dialog.Cancel();
    form->SpeedButton5->Click();
    EXPECT_THAT(form->ComboBox5->Items(), ElementsAre("/x/one.osd", "/x/two.osd"));
    EXPECT_EQ(form->ComboBox5->ItemIndex(), 1);
    EXPECT_EQ(form->ComboBox5->Text(), "/x/two.osd");
    // The dialog's settings of this opening stay for the next one.
    EXPECT_EQ(form->FileOpenDialog->InitialDir, "/x/");
    EXPECT_EQ(form->FileOpenDialog->DefaultExt, "*.OSD");
}

TEST_F(FileListsTest, InitialFolderComesFromTheBoxText)
{
    // The folder is the text up to and including its last "/": "rel/fw.usb" gives "rel/", and
    // "fw", which has no slash, gives an empty folder.
    struct Case {
        const char* Text;
        const char* InitialDir;
    };
    const Case cases[] = {
        {"/a/b/fw.usb", "/a/b/"},
        {"fw", ""},
        {"/a/b/", "/a/b/"},
        {"rel/fw.usb", "rel/"},
        {"c:\\fw\\x.usb", ""},  // only "/" separates folders here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // A name left from an earlier pick. The chooser has to clear it when the box holds a text,
        // which the last check of the loop proves.
        form->FileOpenDialog->FileName = "/old/pick.usb";
        form->ComboBox1->SetText(c.Text);
        // Cancelling keeps the list out of the test, so one case cannot affect the next.
        dialog.Cancel();
        form->SpeedButton1->Click();
        EXPECT_EQ(dialog.Openings().back().InitialDir, c.InitialDir);
        EXPECT_EQ(dialog.Openings().back().FileName, "");
    }
}

TEST_F(FileListsTest, EmptyBoxOpensWhereThePreviousUseLeftTheDialog)
{
    form->ComboBox1->SetText("/usb/dir/old.usb");
    dialog.Ok("/usb/dir/new.usb");
    form->SpeedButton1->Click();
    // The OSD box is empty: folder and name carry over from the USB Host row.
    dialog.Cancel();
    form->SpeedButton5->Click();
    const auto& seen = dialog.Openings().back();
    EXPECT_EQ(seen.InitialDir, "/usb/dir/");
    // With a text in the box the name would have been cleared. An empty box leaves folder and name
    // as they are, and just the extension and filter become those of the OSD row.
    EXPECT_EQ(seen.FileName, "/usb/dir/new.usb");
    EXPECT_EQ(seen.DefaultExt, "*.OSD");
    EXPECT_EQ(seen.Filter, "*.OSD|*.OSD");
}

TEST_F(FileListsTest, UnlistedTypedNameStaysOutOfTheList)
{
    Fill(form->ComboBox1, {"/a/A.usb", "/a/B.usb"});
    form->ComboBox1->SetText("/typed/by/hand.usb");
    // The sort looks the text up in the list and reports false when it is not there, without
    // inserting it.
    EXPECT_FALSE(form->SortComboBox(form->ComboBox1));
    EXPECT_THAT(form->ComboBox1->Items(), ElementsAre("/a/A.usb", "/a/B.usb"));
    EXPECT_EQ(form->ComboBox1->Text(), "/typed/by/hand.usb");
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
}

TEST_F(FileListsTest, SortMovesTheTextToTheTop)
{
    TComboBox* box = form->ComboBox5;
    Fill(box, {"A", "B", "C", "D", "E"});
    box->SetItemIndex(3);
    // "D" goes from index 3 to 0, A, B and C each move down by one, and E, which stood below it,
    // stays where it was.
    EXPECT_TRUE(form->SortComboBox(box));
    EXPECT_THAT(box->Items(), ElementsAre("D", "A", "B", "C", "E"));
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->Text(), "D");
    // Already on top: nothing moves, entry 0 selected.
    box->SetItemIndex(-1);
    // Dropping the selection does not stop the sort, because it goes by the text, which is still
    // "D".
    EXPECT_TRUE(form->SortComboBox(box));
    EXPECT_THAT(box->Items(), ElementsAre("D", "A", "B", "C", "E"));
    EXPECT_EQ(box->ItemIndex(), 0);
    // The last entry, by its text alone.
    box->SetText("E");
    EXPECT_TRUE(form->SortComboBox(box));
    EXPECT_THAT(box->Items(), ElementsAre("E", "D", "A", "B", "C"));
    // The first of two equal entries wins.
    int i = -7;
    // The list is now E, D, A, B, C, A, so "A" stands at 2 and at 5.
    box->Add("A");
    EXPECT_TRUE(form->FindInComboBox(box, "A", i));
    EXPECT_EQ(i, 2);
    i = -7;
    // A miss leaves the index argument untouched, which the odd start value -7 makes visible. The
    // comparison is exact: letter case and a trailing blank both count.
    EXPECT_FALSE(form->FindInComboBox(box, "a", i));
    EXPECT_FALSE(form->FindInComboBox(box, "A ", i));
    EXPECT_EQ(i, -7);
}

TEST_F(FileListsTest, ClearEmptiesAllListsAndKeepsTexts)
{
    Fill(form->ComboBox1, {"/u/1.usb", "/u/2.usb"});
    Fill(form->ComboBox4, {"/h/1.28"});
    Fill(form->ComboBox5, {"/o/1.osd"});
    form->ComboBox1->SetItemIndex(1);
    form->ComboBox4->SetItemIndex(0);
    form->ComboBox5->SetText("/typed.osd");
    form->AddLogLine("kept");
    form->CheckBox4->SetChecked(true);
    // The state is noted instead of assumed, as the test is about clearing not changing it,
    // whichever it is.
    const bool inEnabled = form->InProgButton->Enabled();
    form->ClearFileList1->Click();
    for (TComboBox* box : {form->ComboBox1, form->ComboBox4, form->ComboBox5}) {
        EXPECT_THAT(box->Items(), IsEmpty());
        EXPECT_EQ(box->ItemIndex(), -1);
    }
    // Two of these texts came from selected entries and one was typed; none of them depends on its
    // list entry still being there.
    EXPECT_EQ(form->ComboBox1->Text(), "/u/2.usb");
    EXPECT_EQ(form->ComboBox4->Text(), "/h/1.28");
    EXPECT_EQ(form->ComboBox5->Text(), "/typed.osd");
    EXPECT_THAT(Log(), ElementsAre("kept"));
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_EQ(form->InProgButton->Enabled(), inEnabled);
}

}  // namespace
