#pragma once
// One of the two programs as it runs on a desktop, less its window: Qt's
// event loop (QtMessageLoop on the QCoreApplication of main), the system's
// HID backend (hidraw and libudev) and the main window's logic with its form
// description. The test drives it the way the user would, through the
// form's components, and reads back what the window would show.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/HidBackend.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/vcl/Forms.h"
#include "programmer/DevReader.h"
#include "testing/TempDir.h"

class HidTrace;

namespace vm {

class ProgramHarness {
public:
    enum class Program { Bramvik, Cim };

    // trace: the backend's BRAMVIK_HID_TRACE in place of the environment's.
    explicit ProgramHarness(Program program = Program::Bramvik, const HidTrace* trace = nullptr);
    ~ProgramHarness();

    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    TMainForm& Form() { return *FForm; }
    QtMessageLoop& Loop() { return FLoop; }
    TApplication& App() { return FApp; }

    // Shows the window: its first activation scans at once.
    void Start();

    // Processes messages as the main loop would until pred holds, at most
    // timeoutMs of real time; returns whether it held.
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs);
    void RunFor(int ms);
    // A click as the user's input: it returns when its handler does (a
    // Program command returns when its run has ended).
    void Click(TButton* button);

    // Bramvik's rows as the user sets them for a run: "Auto" off, each row
    // ticked with its file, or unticked where the file is empty.
    void ChooseRows(const std::string& hostFile, const std::string& osdFile);

    // The window found its device and says so.
    bool Connected() const;
    bool WaitConnected(int timeoutMs);
    bool WaitForLogLine(const std::string& line, int timeoutMs, std::size_t from = 0);

    std::vector<std::string> Log() const;
    std::size_t LogCount(const std::string& line, std::size_t from = 0) const;
    std::vector<std::string> DeviceList() const;
    std::string Status() const { return FForm->StatusLabel->Caption(); }
    std::string Panel(int i) const { return FForm->ProgStatusBar->PanelText(i); }

    // CheckTargetTimer's ticks since the last ResetTicks.
    int CountdownTicks() const { return FTicks; }
    void ResetTicks() { FTicks = 0; }

    // Status line, panels, device list and log, for failure messages.
    std::string Describe() const;

private:
    QtMessageLoop FLoop;
    std::unique_ptr<HidBackend> FBackend;
    TApplication FApp;
    std::unique_ptr<TMainForm> FForm;
    int FTicks = 0;
    bool FHeartbeatPending = false;
};

std::vector<std::uint8_t> RandomImage(std::size_t size, std::uint32_t seed);

}  // namespace vm
