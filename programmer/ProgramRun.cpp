// The run of one row and the two Program commands, with Break, the elapsed
// time and the Auto start.

#include <functional>
#include <utility>

#include "platform/os/Os.h"
#include "platform/vcl/MessageLoop.h"
#include "programmer/DevReader.h"
#include "programmer/ScopeExit.h"

bool TMainForm::BeginCommand()
{
    // The reply store, WaitTimer and BreakFlag exist once: a command that would
    // begin inside another one does nothing.
    if (CommandInProgress()) return false;
    ++FCommandDepth;
    DisableProgramButtons();
    return true;
}

void TMainForm::EndCommand()
{
    if (FCommandDepth > 0) --FCommandDepth;
}

bool TMainForm::IsContainerFile(const std::string& FileName)
{
    const auto dot = FileName.rfind('.');
    if (dot == std::string::npos) return false;
    // A "." in a folder name is no extension.
    if (FileName.find('/', dot) != std::string::npos) return false;
    // In any letter case: the chooser lists FW.USB beside fw.usb, and a
    // container sent as it is would go out scrambled, header and all.
    std::string ext = FileName.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".28" || ext == ".usb" || ext == ".osd";
}

std::string TMainForm::ElapsedText(std::uint32_t ms)
{
    const std::uint32_t s = ms / 1000;
    const std::uint32_t m = s / 60;
    const std::uint32_t r = s % 60;
    // Built by appending: GCC 12 at -O3 sees a false overlap in "literal" + temporary.
    std::string seconds(r <= 9 ? "0" : "");
    seconds += std::to_string(r);
    return m == 0 ? seconds : std::to_string(m) + ":" + seconds;
}

void TMainForm::Timer1Timer(TObject*)
{
    // Worked out from the tick count, so a late tick still shows the true time.
    SetStatusPanel(0, ElapsedText(Loop().TickCount() - StartTick));
}

void TMainForm::BreakButtonClick(TObject*)
{
    BreakFlag = true;
    BreakButton->SetVisible(false);
}

void TMainForm::LogFileName(const std::string& FileName)
{
    std::string line = "File : " + FileName;
    if (FileName == LastLoggedFile) {
        ++LogRepeatCount;
        line += " #" + std::to_string(LogRepeatCount + 1);
    } else {
        LogRepeatCount = 0;
    }
    LastLoggedFile = FileName;
    AddLogLine(line);
}

int TMainForm::ProgramFile(TImage* Lamp, const std::string& FileName, int Target)
{
    SetLamp(Lamp, Gray_Image);
    if (FileName.empty()) return -1;
    if (!os::FileExists(FileName)) {
        AddLogLine("File does not exist.");
        return -2;
    }

    DisableProgramButtons();
    BreakButton->SetVisible(true);
    StartTick = Loop().TickCount();
    Timer1->SetEnabled(true);
    BreakFlag = false;
    SetLamp(Lamp, Blue_Image);

    auto endBusy = [this, Lamp](int result) {
        BreakButton->SetVisible(false);
        Timer1->SetEnabled(false);
        EnableProgramButtons();
        SetLamp(Lamp, result == 0 ? Green_Image : Red_Image);
    };
    auto deleteImage = [this] {
        // The image has no name: closing its descriptor is its deletion.
        FTempImage.Reset();
    };

    int result = 0;
    try {
        std::string image = FileName;
        if (IsContainerFile(FileName)) {
            result = UnpackContainer(Target, FileName);
            if (result == 0) image = TempImageFile();
        }
        if (result == 0) {
            const auto target = static_cast<std::uint8_t>(Target);
            if (Target == TargetUsbHost)
                result = ProgramUsbHostChip(target, image);
            else if (Target == TargetOsd)
                result = ProgramOsdChip(target, image);
            else
                result = ProgramChip(target, image);
        }
        deleteImage();
    } catch (...) {
        // A file that cannot be opened or created, or memory running out: the
        // default handler shows the message, but the window must not stay busy
        // and no unpacked image may be left behind.
        deleteImage();
        endBusy(-1);
        throw;
    }
    endBusy(result);
    return result;
}

int TMainForm::RowSteps(const char* targetLine, TComboBox* box, TImage* lamp, int target)
{
    AddBlankLine();
    AddLogLine(targetLine);
    const std::string fileName = box->Text();
    LogFileName(fileName);
    const int result = ProgramFile(lamp, fileName, target);
    // Bramvik keeps no settings, so a programmed name is stored nowhere.
    if (result == 0) SortComboBox(box);
    return result;
}

void TMainForm::RunProgramCommand(const std::function<void()>& rows)
{
    if (!BeginCommand()) return;
    // The command's end gives the buttons back by the rule, also when a
    // platform error ends it.
    ScopeExit closing([this] {
        EndCommand();
        // The programmer is free for other programs again, however the command ended.
        ReleaseClaims();
        EnableProgramButtons();
    });
    SetLamp(Image1, Gray_Image);
    SetLamp(Image4, Gray_Image);
    SetLamp(Image5, Gray_Image);
    rows();
}

void TMainForm::InProgButtonClick(TObject*)
{
    RunProgramCommand([this] {
        BreakFlag = false;
        if (CheckBox1->Checked()) RowSteps("Target : USB Host", ComboBox1, Image1, TargetUsbHost);
        // Only a stop request keeps the OSD row from running, not a failure.
        if (BreakFlag) return;
        if (CheckBox4->Checked()) RowSteps("Target : OSD", ComboBox5, Image5, TargetOsd);
    });
}

void TMainForm::ExtProgButtonClick(TObject*)
{
    // The external command neither clears nor tests the stop request itself.
    RunProgramCommand([this] { RowSteps("Target : Host", ComboBox4, Image4, TargetUsbHost); });
}

void TMainForm::AutoStart()
{
    if (ExtAutoCheckBox && ExtAutoCheckBox->Checked() && ExternalGroupBox && ExternalGroupBox->Visible())
        ExtProgButtonClick(nullptr);
    if (InAutoCheckBox && InAutoCheckBox->Checked() && InnerGroupBox && InnerGroupBox->Visible())
        InProgButtonClick(nullptr);
}
