/*
 * Runs the window on the real Qt loop for benchmarks. Connect shows the form and then depends on
 * PumpUntil, which alternates a test of its predicate with one pass of the loop. PumpFor is the
 * same wait with the clock as its predicate.
 */
#include "bench/QtWorld.h"

#include <QTimer>

#include <chrono>

#include "platform/os/Os.h"
#include "platform/qt/QtMessageLoop.h"
#include "platform/qt/QtView.h"
#include "programmer/BramvikForm.h"

QtWorld::QtWorld(QtMessageLoop& loop, HidBackend& backend) : Loop(loop), App(loop)
{
    InstallQtView(App);
    // The window's size does not depend on the machine's kernel.
    os::SetVersionQuery([](os::OSVersionInfo& v) {
        v.dwMajorVersion = 6;
        return true;
    });
    Form = CreateBramvikMainForm(App, backend);
}

QtWorld::~QtWorld()
{
    // Destroyed here so that the version query is still in place while the form goes; left to the
    // member's own destructor, it would go after the reset below.
    Form.reset();
    os::SetVersionQuery({});
}

bool QtWorld::Connect()
{
    Form->ShowForm();
    if (!PumpUntil(Loop, [this] { return Form->Connected(); }, 10000)) return false;
    PumpFor(Loop, 100);
    return Form->Device() != nullptr;
}

bool PumpUntil(QtMessageLoop& loop, const std::function<bool()>& pred, int maxMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!pred()) {
        // Tested only after pred has failed, so a condition met during a late pass still counts.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A Qt-level heartbeat keeps each blocking wait short without putting
        // anything into the loop's own queue.
        QTimer::singleShot(5, [] {});
        loop.WaitAndProcessMessages();
    }
    return true;
}

void PumpFor(QtMessageLoop& loop, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil(loop, [end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}
