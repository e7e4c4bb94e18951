#pragma once
// The firmware of a device that the VM test makes: one of the simulated
// devices (the KVM programmer with its fault script, the CIM device) on a bus
// and virtual-time loop of its own, fed with the output reports that the
// kernel hands to the device side. Its answers come back as input reports to
// send; virtual time runs out at once, so they leave without delay.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "testing/SimHidBus.h"
#include "testing/SimMessageLoop.h"

namespace vmdev {

class DeviceModelHost {
public:
    explicit DeviceModelHost(std::shared_ptr<SimHidDevice> model);
    ~DeviceModelHost();

    // One output report, byte 0 the report ID as the model expects it.
    // Returns the input reports the model answers with (byte 0 the report
    // ID), in order.
    std::vector<std::vector<std::uint8_t>> Feed(const std::vector<std::uint8_t>& report);

    // Runs fn with the model under the lock that the device thread holds
    // while it feeds it; the test reads and scripts the model this way.
    template <class T, class Fn>
    auto With(Fn fn)
    {
        std::lock_guard lock(FMutex);
        return fn(static_cast<T&>(*FModel));
    }

private:
    std::mutex FMutex;
    SimMessageLoop FLoop;
    SimHidBus FBus;
    std::shared_ptr<SimHidDevice> FModel;
    std::unique_ptr<HidHandle> FHandle;
    std::vector<std::vector<std::uint8_t>> FAnswers;
};

}  // namespace vmdev
