#pragma once
// The window on the real Qt loop with its Qt view (offscreen), as the
// program runs it, on a backend of the benchmark's choosing.

#include <functional>
#include <memory>

#include "platform/vcl/Forms.h"
#include "programmer/DevReader.h"

class HidBackend;
class QtMessageLoop;

class QtWorld {
public:
    QtWorld(QtMessageLoop& loop, HidBackend& backend);
    ~QtWorld();
    QtWorld(const QtWorld&) = delete;
    QtWorld& operator=(const QtWorld&) = delete;

    // Shows the window and lets its countdown find the programmer (about
    // three seconds of real time).
    bool Connect();

    QtMessageLoop& Loop;
    TApplication App;
    std::unique_ptr<TMainForm> Form;
};

// Runs the loop until pred holds; false when maxMs passed first.
bool PumpUntil(QtMessageLoop& loop, const std::function<bool()>& pred, int maxMs);
// Runs the loop for about ms.
void PumpFor(QtMessageLoop& loop, int ms);
