#pragma once
// TMainForm of module DevReader: the whole logic of the programmer utility as
// methods of its one window. The operations are split by concern over the
// sources of this folder (start-up and status, lamps and layout, discovery,
// transport, command steps, block write, procedure, containers, file lists,
// the row run). The CIM utility derives from it and replaces the operations
// that are virtual here.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/HidController.h"
#include "platform/os/Os.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Lists.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/Timers.h"
#include "programmer/DeviceProfile.h"
#include "programmer/Protocol.h"

class TMainForm : public TForm {
public:
    TMainForm(TApplication& app, HidBackend& backend, const DeviceProfile& profile);
    ~TMainForm() override;

    const DeviceProfile& Profile() const { return FProfile; }
    HidBackend& Backend() const { return FBackend; }

    // Components, in the order of their declaration. A form description
    // creates them; those a program's form lacks stay null.
    TJvHidDeviceController* HidCtl = nullptr;
    TTimer* CheckTargetTimer = nullptr;
    TListBox* DevListBox = nullptr;
    TListBox* HistoryListBox = nullptr;
    TTimer* WaitTimer = nullptr;
    TLabel* StatusLabel = nullptr;
    TProgressBar* ProgramProgressBar = nullptr;
    TOpenDialog* FileOpenDialog = nullptr;
    TTimer* Timer1 = nullptr;
    TStatusBar* ProgStatusBar = nullptr;
    TGroupBox* InnerGroupBox = nullptr;
    TGroupBox* ExternalGroupBox = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TImage* ConnectBallImage = nullptr;
    TImage* Red_Image = nullptr;
    TImage* Green_Image = nullptr;
    TImage* Gray_Image = nullptr;
    TImage* Image1 = nullptr;
    TButton* InProgButton = nullptr;
    TButton* Button6 = nullptr;
    TButton* Button7 = nullptr;
    TImage* Image4 = nullptr;
    TLabel* Label6 = nullptr;
    TSpeedButton* SpeedButton4 = nullptr;
    TButton* ExtProgButton = nullptr;
    TRadioButton* RadioButton1 = nullptr;
    TButton* ExitButton = nullptr;
    TButton* BreakButton = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* Clear1 = nullptr;
    TImage* Blue_Image = nullptr;
    TCheckBox* ExtAutoCheckBox = nullptr;
    TCheckBox* InAutoCheckBox = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TComboBox* ComboBox4 = nullptr;
    TMenuItem* ClearFileList1 = nullptr;
    TImage* Image5 = nullptr;
    TCheckBox* CheckBox4 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label4 = nullptr;
    TComboBox* ComboBox5 = nullptr;
    TSpeedButton* SpeedButton5 = nullptr;
    // Module state of DevReader, one set per window.
    int ProgrammerIndex = 0;
    int ReplyCount = 0;
    std::array<std::uint8_t, 10> Replies{};
    int ReplyValue = 0;
    // A value report came since the store was last emptied.
    bool ReplyValueCame = false;
    std::uint32_t StartTick = 0;
    bool BreakFlag = false;
    int SavedFormHeight = 0;
    int SavedInnerTop = 0;
    int SavedHistoryTop = 0;
    int SavedProgressTop = 0;
    int SavedStatusTop = 0;
    int LogRepeatCount = 0;
    std::string LastLoggedFile;
    os::OSVersionInfo OSVersionInfo;

    // Private state, readable for the window's observers.
    bool Connected() const { return FConnected; }
    TJvHidDevice* Device() const { return FDevice; }
    const std::string& ProductLine() const { return FProductLine; }
    const std::string& ProductType() const { return FProductType; }
    // The unscrambled image of the current row's container, empty when none:
    // a file with no name in any folder, held open by the window, and this the
    // name through which the window alone reopens its descriptor.
    std::string TempImageFile() const { return FTempImage ? os::OwnDescriptorPath(FTempImage.Fd()) : std::string(); }
    // A Program command (button or Auto start) is in progress.
    bool CommandInProgress() const { return FCommandDepth > 0; }
    // How many reply waits are running now (never more than one).
    int WaitsRunning() const { return FWaitDepth; }

    // --- Start-up, status and log (MainForm.cpp)
    virtual void InitTitle();
    virtual void FormCreate(TObject* Sender);
    // FormCreate's first steps, the same in both programs: title, blank
    // status texts, gray lamp, the version query and the enlargement.
    void PrepareWindow();
    void GetWindowsVersion();
    void ExitButtonClick(TObject* Sender);
    void Clear1Click(TObject* Sender);
    void HistoryListBoxDblClick(TObject* Sender);
    void HistoryListBoxClick(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void AddLogLine(const std::string& text);
    void AddBlankLine();
    void ShowStatus(const std::string& text, TColor color);
    // The variants of the status step.
    void ShowStatusLineAndLog(const std::string& text, TColor color);
    void SetStatusLine(const std::string& text);
    void SetStatusColor(TColor color);
    void SetStatusPanel(int panel, const std::string& text);

    // --- Lamps, Program buttons and layout (Layout.cpp)
    void ShowConnectionLamp(bool connected);
    static void SetLamp(TImage* lamp, const TImage* source);
    virtual void EnableProgramButtons();
    virtual void DisableProgramButtons();
    void UpdateProgramButton();
    void CheckBox1Click(TObject* Sender);
    void CheckBox4Click(TObject* Sender);
    void Button7Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    virtual void ArrangeLayout(int productId);

    // --- Programmer discovery (Discovery.cpp)
    void FormActivate(TObject* Sender);
    void HidCtlArrival(TJvHidDevice* HidDev);
    void HidCtlRemoval(TJvHidDevice* HidDev);
    void HidCtlDeviceChange(TObject* Sender);
    bool HidCtlEnumerate(TJvHidDevice* HidDev, int Idx);
    void CheckTargetTimerTimer(TObject* Sender);
    virtual bool FindProgrammer();
    std::string DescribeDevice(TJvHidDevice* dev) const;
    // Both identity tests of a search: vendor id, input length, product id.
    bool MatchesProfile(TJvHidDevice* dev);
    // Makes the matched line's device current and attaches the reply handler.
    void TakeFoundDevice();
    // Steps of the rebuild and the search: the start of a scan in the status
    // line and log, the rebuild of the device list, the countdown's arming
    // and the not-found texts of a failed search (also the CIM search's).
    void ShowScanning();
    void RebuildDeviceList();
    void ArmCountdown();
    void ShowNotFound();

    // --- Report transport and reply wait (Transport.cpp)
    bool SendReport(const std::uint8_t* report);
    // A wait for a command that asks for a value (needValue) ends on the
    // expected code only once a value report has come in this wait too, and
    // succeeds only then: a status without its value is no answer to it.
    bool WaitForReply(std::uint8_t expected, std::uint8_t& last, bool needValue = false);
    void ProgrammerData(TJvHidDevice* HidDev, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size);
    void ClearReplies();
    bool FindStatus(std::uint8_t code, std::uint8_t& last);
    static void ZeroBuffer(int count, std::uint8_t* buffer);
    void WaitTimerTimer(TObject* Sender);
    void HidCtlDeviceDataError(TJvHidDevice* HidDev, std::uint32_t Error);
    // "WRITE ERROR: %s (%x)" and "READ ERROR: %s (%x)".
    static std::string ErrorLine(const char* what, int code);
    // Claims the current device for the command in progress (a run of a row,
    // the CIM utility's click) before its first report; already held, it is
    // kept. False, with the profile's red in-use text shown, when another
    // program holds the device: the command then sends nothing.
    bool ClaimDevice();
    // Ends every claim of the command; the command's end calls it.
    void ReleaseClaims();
    // Whether this window holds a claim now.
    bool HoldsClaim() const { return !FClaims.empty(); }

    // --- Command steps (Commands.cpp)
    int SendCommand(std::uint8_t target, std::uint8_t cmd, std::uint8_t expected, const std::string& startText,
                    const std::string& doneText);
    int EnableProgrammer();
    int InitProgrammer(std::uint8_t target);
    int GetChipID(std::uint8_t target, int& chipId);
    int GetCheckSum(std::uint8_t target, int& checksum);
    int DisableProgrammer();

    // --- Block write with retries (BlockWrite.cpp)
    int ProgramBlock(std::uint8_t Target, int BlockNo, int Len, const std::uint8_t* Block);

    // --- Programming procedure (Procedure.cpp)
    int ProgramChip(std::uint8_t Target, const std::string& FileName);
    int ProgramUsbHostChip(std::uint8_t Target, const std::string& FileName);
    int ProgramOsdChip(std::uint8_t Target, const std::string& FileName);
    int FileChecksum(const std::string& FileName);
    void FileSizeBytes(const std::string& FileName, std::uint8_t* Bytes);

    // --- Container unpacking (Container.cpp)
    int UnpackContainer(int Target, const std::string& FileName);

    // --- File lists and choosers (FileLists.cpp)
    void SpeedButton1Click(TObject* Sender);
    void SpeedButton5Click(TObject* Sender);
    void SpeedButton4Click(TObject* Sender);
    void ClearFileList1Click(TObject* Sender);
    bool FindInComboBox(TComboBox* box, const std::string& name, int& index);
    bool SortComboBox(TComboBox* box);

    // --- Row run and Program commands (ProgramRun.cpp)
    virtual void InProgButtonClick(TObject* Sender);
    void ExtProgButtonClick(TObject* Sender);
    int ProgramFile(TImage* Lamp, const std::string& FileName, int Target);
    void LogFileName(const std::string& FileName);
    void BreakButtonClick(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    // Runs after a successful search at the end of the countdown.
    void AutoStart();
    // ".28", ".usb" or ".osd", in any letter case.
    static bool IsContainerFile(const std::string& FileName);
    // The elapsed-time text of panel 0 for a number of milliseconds.
    static std::string ElapsedText(std::uint32_t ms);

protected:
    bool FConnected = false;
    std::string FProductLine;
    std::string FProductType;
    TJvHidDevice* FDevice = nullptr;
    int FCommandDepth = 0;
    int FWaitDepth = 0;
    os::FileHandle FTempImage;
    // The claims of the command in progress: one per opening it wrote to.
    std::vector<std::unique_ptr<THidClaim>> FClaims;

private:
    // One row of the on-board or external group.
    int RowSteps(const char* targetLine, TComboBox* box, TImage* lamp, int target);
    // The procedure shared by the three entry points; requiredChip < 0 accepts any chip.
    int RunProcedure(std::uint8_t target, const std::string& fileName, int requiredChip);
    void RunChooser(TComboBox* box, const char* defaultExt, const char* filter);
    // A Program command: the bracket, the gray row lamps, then its rows.
    void RunProgramCommand(const std::function<void()>& rows);
    // Brackets a Program command so that no second one begins inside it.
    bool BeginCommand();
    void EndCommand();

    HidBackend& FBackend;
    const DeviceProfile& FProfile;
};

// The one main window of the program.
extern TMainForm* MainForm;
