/*
 * Runs the program's main form on a simulated message loop with a real HID backend, so that a test
 * can operate it and read what it shows. Input goes through the loop's DispatchInput, while the
 * waiting methods all rest on RunUntil, which keeps the loop turning until a condition holds or
 * time runs out. Start has to come before them, as it shows the form. Results are read back from
 * the form's own controls.
 */
#include "testing/SeededBytes.h"
#include "ProgramHarness.h"

#include <algorithm>
#include <chrono>

#include "cim/CimForm.h"
#include "platform/hid/SystemHidBackend.h"
#include "platform/hid/linux/LinuxHidBackend.h"
#include "programmer/BramvikForm.h"

namespace vm {

ProgramHarness::ProgramHarness(Program program, const HidTrace* trace)
    : FBackend(trace ? std::make_unique<LinuxHidBackend>(FLoop, trace) : CreateSystemHidBackend(FLoop)), FApp(FLoop)
{
    FForm = program == Program::Cim ? CreateCimMainForm(FApp, *FBackend) : CreateBramvikMainForm(FApp, *FBackend);
    // The form's own handler is copied into the wrapper, which counts the tick and then passes it
    // on, so the countdown itself works as before.
    TNotifyEvent countdown = FForm->CheckTargetTimer->OnTimer;
    FForm->CheckTargetTimer->OnTimer = TNotifyEvent::Of([this, countdown](TObject* sender) {
        ++FTicks;
        countdown(sender);
    });
}

ProgramHarness::~ProgramHarness()
{
    // The window and its device objects go before the backend, and the
    // backend before the loop, as in the program.
    FForm.reset();
    FBackend.reset();
}

void ProgramHarness::Start()
{
    FLoop.DispatchInput([this] { FForm->ShowForm(); });
}

bool ProgramHarness::RunUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        FLoop.ProcessMessages();
        // Tested after pending messages and before the deadline, so even a timeout of 0 gets one
        // pass and one check.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // The wait blocks until something is pending; a heartbeat bounds it.
        if (!FHeartbeatPending) {
            // One heartbeat at a time: without the flag, every wake-up would post another. It is a
            // member because a heartbeat can outlive the call that posted it.
            FHeartbeatPending = true;
            FLoop.PostAfter(20, [this] { FHeartbeatPending = false; });
        }
        FLoop.WaitAndProcessMessages();
    }
}

void ProgramHarness::RunFor(int ms)
{
    // The condition never holds, so this always runs to the deadline.
    RunUntil([] { return false; }, ms);
}

void ProgramHarness::Click(TButton* button)
{
    FLoop.DispatchInput([button] { button->Click(); });
}

void ProgramHarness::ChooseRows(const std::string& hostFile, const std::string& osdFile)
{
    TMainForm& f = *FForm;
    FLoop.DispatchInput([&] {
        f.InAutoCheckBox->SetChecked(false);
        // An empty path unticks its row: ChooseRows("", osd) leaves only the OSD row chosen.
        f.CheckBox1->SetChecked(!hostFile.empty());
        f.ComboBox1->SetText(hostFile);
        f.CheckBox4->SetChecked(!osdFile.empty());
        f.ComboBox5->SetText(osdFile);
    });
}

bool ProgramHarness::Connected() const
{
    const std::string& s = FForm->StatusLabel->Caption();
    const std::string suffix = " is connected.";
    // Both the form's flag and the status text must agree. The text needs a name ahead of the
    // suffix, so " is connected." alone does not count.
    return FForm->Connected() && s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ProgramHarness::WaitConnected(int timeoutMs)
{
    return RunUntil([this] { return Connected(); }, timeoutMs);
}

bool ProgramHarness::WaitForLogLine(const std::string& line, int timeoutMs, std::size_t from)
{
    return RunUntil([&] { return LogCount(line, from) > 0; }, timeoutMs);
}

std::vector<std::string> ProgramHarness::Log() const
{
    std::vector<std::string> out;
    // A form without a history list yields an empty log.
    if (!FForm->HistoryListBox) return out;
    for (const auto& l : FForm->HistoryListBox->Lines()) out.push_back(l.Text);
    return out;
}

std::size_t ProgramHarness::LogCount(const std::string& line, std::size_t from) const
{
    auto log = Log();
    // A mark taken as Log().size() equals the size until a new line arrives; a larger one would
    // put the iterator past the end. Only whole lines match.
    if (from >= log.size()) return 0;
    return static_cast<std::size_t>(std::count(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), line));
}

std::vector<std::string> ProgramHarness::DeviceList() const
{
    std::vector<std::string> out;
    for (const auto& l : FForm->DevListBox->Lines()) out.push_back(l.Text);
    return out;
}

std::string ProgramHarness::Describe() const
{
    std::string out = "status line: \"" + Status() + "\"\n";
    for (int i = 0; i < FForm->ProgStatusBar->PanelCount(); ++i)
        out += "panel " + std::to_string(i) + ": \"" + Panel(i) + "\"\n";
    out += "device list:\n";
    for (const auto& l : DeviceList()) out += "  " + l + "\n";
    out += "countdown ticks: " + std::to_string(FTicks) + "\n";
    out += "log:\n";
    for (const auto& l : Log()) out += "  | " + l + "\n";
    for (const auto& m : FApp.ExceptionMessages()) out += "exception shown: " + m + "\n";
    return out;
}

std::vector<std::uint8_t> RandomImage(std::size_t size, std::uint32_t seed)
{
    return SeededBytes(size, seed);
}

}  // namespace vm
