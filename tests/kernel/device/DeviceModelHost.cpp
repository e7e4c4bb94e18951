#include "DeviceModelHost.h"

namespace vmdev {

DeviceModelHost::DeviceModelHost(std::shared_ptr<SimHidDevice> model) : FBus(FLoop), FModel(std::move(model))
{
    FBus.PlugQuietly(FModel);
    FHandle = FBus.Open(FModel->Info);
    FHandle->StartReading([this](const std::uint8_t* data, std::size_t size) {
        FAnswers.emplace_back(data, data + size);
    });
}

DeviceModelHost::~DeviceModelHost()
{
    FHandle->StopReading();
    FHandle.reset();
}

std::vector<std::vector<std::uint8_t>> DeviceModelHost::Feed(const std::vector<std::uint8_t>& report)
{
    std::lock_guard lock(FMutex);
    FAnswers.clear();
    int err = 0;
    // The model checks and records the report; a script that makes the write
    // fail has no counterpart on a real bus, where the report has arrived.
    FModel->Write(report.data(), report.size(), err);
    // Long enough for every answer a script can schedule.
    FLoop.RunFor(60000);
    return std::move(FAnswers);
}

}  // namespace vmdev
