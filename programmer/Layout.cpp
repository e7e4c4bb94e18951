// Lamps, the Program buttons and the switch between the two group layouts.

#include "programmer/DevReader.h"

void TMainForm::SetLamp(TImage* lamp, const TImage* source)
{
    if (lamp && source) lamp->Assign(*source);
}

void TMainForm::ShowConnectionLamp(bool connected)
{
    SetLamp(ConnectBallImage, connected ? Green_Image : Gray_Image);
    if (connected && ConnectBallImage) ConnectBallImage->SetAccessibleName("connected");
}

void TMainForm::EnableProgramButtons()
{
    // No second command may begin inside one: the buttons stay disabled until
    // the command's own end enables them.
    if (CommandInProgress()) return;
    InProgButton->SetEnabled(true);
    ExtProgButton->SetEnabled(true);
    UpdateProgramButton();
}

void TMainForm::DisableProgramButtons()
{
    InProgButton->SetEnabled(false);
    ExtProgButton->SetEnabled(false);
}

void TMainForm::UpdateProgramButton()
{
    if (CommandInProgress()) {
        InProgButton->SetEnabled(false);
        return;
    }
    InProgButton->SetEnabled((CheckBox1->Checked() || CheckBox4->Checked()) && FConnected);
}

void TMainForm::CheckBox1Click(TObject*)
{
    UpdateProgramButton();
}

void TMainForm::CheckBox4Click(TObject*)
{
    UpdateProgramButton();
}

void TMainForm::Button7Click(TObject*)
{
    CheckBox1->SetChecked(true);
    CheckBox4->SetChecked(true);
}

void TMainForm::Button6Click(TObject*)
{
    CheckBox1->SetChecked(false);
    CheckBox4->SetChecked(false);
}

void TMainForm::ArrangeLayout(int productId)
{
    const bool external = productId == ExternalProgrammerProductId;
    TGroupBox* shown = external ? ExternalGroupBox : InnerGroupBox;
    TGroupBox* hidden = external ? InnerGroupBox : ExternalGroupBox;
    InnerGroupBox->SetVisible(!external);
    ExternalGroupBox->SetVisible(external);
    const int h = hidden->Height();
    // Every call starts from the saved positions, so nothing accumulates.
    SetHeight(SavedFormHeight - h);
    shown->SetTop(SavedInnerTop);
    HistoryListBox->SetTop(SavedHistoryTop - h);
    ProgramProgressBar->SetTop(SavedProgressTop - h);
    ProgStatusBar->SetTop(SavedStatusTop - h);
}
