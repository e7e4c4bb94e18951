#pragma once
// The window connected to a simulated KVM programmer in virtual time, as the
// tests have it: nothing waits for real time, so what a run costs is the
// processor time of the program and of the simulated device alone.

#include <cstdint>
#include <memory>

#include "programmer/DevReader.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"
#include "testing/SimMessageLoop.h"

class SimWorld {
public:
    explicit SimWorld(std::shared_ptr<SimKvmProgrammer> kvm);
    ~SimWorld();

    // Shows the window and lets its countdown find the programmer.
    bool Connect();

    SimMessageLoop Loop;
    SimHidBus Bus{Loop};
    TApplication App{Loop};
    std::shared_ptr<SimKvmProgrammer> Kvm;
    std::unique_ptr<TMainForm> Form;
};

// The blocks of an image of that many bytes: block 0 with 48 of them, then 56
// to a block, the last one shorter.
int BlockCount(std::int64_t imageSize);
