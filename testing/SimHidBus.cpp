#include "testing/SimHidBus.h"

#include <algorithm>
#include <cerrno>

#include "platform/vcl/MessageLoop.h"

HidDeviceInfo MakeHidInfo(std::uint16_t vid, std::uint16_t pid, std::string product, std::string serial,
                          std::uint16_t inputLen, std::uint16_t outputLen)
{
    HidDeviceInfo i;
    i.VendorID = vid;
    i.ProductID = pid;
    i.ProductName = std::move(product);
    i.SerialNumber = std::move(serial);
    i.InputReportByteLength = inputLen;
    i.OutputReportByteLength = outputLen;
    return i;
}

SimHidDevice::SimHidDevice(HidDeviceInfo info) : Info(std::move(info)) {}

SimHidDevice::~SimHidDevice() = default;

MessageLoop* SimHidDevice::Loop() const
{
    return FBus ? &FBus->Loop() : nullptr;
}

void SimHidDevice::SendReport(std::vector<std::uint8_t> report, std::uint32_t delayMs)
{
    if (!FBus) return;
    // The posted action holds the device weakly, so a pending report does not keep it alive.
    std::weak_ptr<SimHidDevice> self = weak_from_this();
    std::uint64_t plug = FPlugId;
    FBus->Loop().PostAfter(delayMs, [self, plug, report = std::move(report)]() mutable {
        auto dev = self.lock();
        // A report scheduled before an unplug never arrives.
        if (!dev || !dev->FBus || dev->FPlugId != plug) return;
        dev->FBus->Deliver(*dev, std::move(report));
    });
}

bool SimHidDevice::Write(const std::uint8_t* data, std::size_t size, int& /*err*/)
{
    std::vector<std::uint8_t> r(data, data + size);
    Written.push_back(r);
    // Gets the local copy, since a reference into Written would dangle if OnReport led to another
    // write and the vector grew.
    OnReport(r);
    return true;
}

void SimHidDevice::OnReport(const std::vector<std::uint8_t>&) {}

class SimHidBus::Handle : public HidHandle {
public:
    Handle(SimHidBus& bus, std::shared_ptr<SimHidDevice> dev, std::uint64_t plug)
        : FBus(bus), FDev(std::move(dev)), FPlug(plug), FAlive(bus.FAlive), FReadWrite(FDev->ReadWrite)
    {
        FBus.FHandles.push_back(this);
    }
    ~Handle() override
    {
        Unlock();
        if (FAlive.expired()) return;
        auto& v = FBus.FHandles;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    bool HasReadWriteAccess() const override { return FReadWrite; }

    bool Write(const std::uint8_t* data, std::size_t size, int& err) override
    {
        if (!FReadWrite) {
            err = EACCES;
            return false;
        }
        // The order matters: the token is tested first, then whether the device is plugged in,
        // then whether it is still the same plug. A handle opened under plug 3 gets ENODEV once
        // the device is back as plug 4.
        if (FAlive.expired() || !FDev->FBus || FDev->FPlugId != FPlug) {
            err = ENODEV;
            return false;
        }
        return FDev->Write(data, size, err);
    }

    void StartReading(ReportHandler onReport) override { FOnReport = std::move(onReport); }
    void StopReading() override { FOnReport = nullptr; }

    // One holder per plugged-in device, as flock(2) on its node: a handle of an
    // earlier plug-in holds nothing (its node is gone).
    bool TryLock() override
    {
        if (!FReadWrite || FAlive.expired() || !Serves(*FDev)) return true;
        if (FDev->FLockHolder && FDev->FLockHolder != this) return false;
        FDev->FLockHolder = this;
        return true;
    }
    void Unlock() override
    {
        if (FDev->FLockHolder == this) FDev->FLockHolder = nullptr;
    }

    bool Reading() const { return static_cast<bool>(FOnReport); }
    bool Serves(const SimHidDevice& d) const { return FDev.get() == &d && d.FPlugId == FPlug; }
    void Deliver(const std::vector<std::uint8_t>& r)
    {
        if (FOnReport) FOnReport(r.data(), r.size());
    }

private:
    SimHidBus& FBus;
    std::shared_ptr<SimHidDevice> FDev;
    std::uint64_t FPlug;
    std::weak_ptr<bool> FAlive;
    bool FReadWrite;
    ReportHandler FOnReport;
};

SimHidBus::SimHidBus(MessageLoop& loop) : FLoop(loop), FAlive(std::make_shared<bool>(true)) {}

SimHidBus::~SimHidBus()
{
    // Devices are shared and can outlive the bus; with FBus null, their SendReport does nothing
    // and Loop returns null.
    for (auto& d : FDevices) d->FBus = nullptr;
}

void SimHidBus::PlugQuietly(std::shared_ptr<SimHidDevice> dev)
{
    // A device already on a bus, this one or another, keeps its path and plug id.
    if (dev->FBus) return;
    dev->FBus = this;
    dev->FPlugId = FNextPlugId++;
    // Open finds a device by path alone, so paths must be unique. A device plugged with id 3 and
    // an empty or already used path becomes "sim:3".
    if (dev->Info.Path.empty() || std::any_of(FDevices.begin(), FDevices.end(), [&](auto& d) { return d->Info.Path == dev->Info.Path; }))
        dev->Info.Path = "sim:" + std::to_string(dev->FPlugId);
    FDevices.push_back(std::move(dev));
}

void SimHidBus::UnplugQuietly(SimHidDevice& dev)
{
    auto it = std::find_if(FDevices.begin(), FDevices.end(), [&](auto& d) { return d.get() == &dev; });
    if (it == FDevices.end()) return;
    dev.FBus = nullptr;
    dev.FLockHolder = nullptr;
    // A later plug of the same device gets a new node, as a replug would.
    dev.Info.Path.clear();
    FDevices.erase(it);
}

void SimHidBus::Announce()
{
    std::weak_ptr<bool> alive = FAlive;
    // The handler is read when the post runs, not when the change happens, so a handler replaced
    // in between gets the call. The token covers a bus destroyed before then.
    FLoop.Post([this, alive] {
        if (alive.expired()) return;
        if (FOnChange) FOnChange();
    });
}

void SimHidBus::Plug(std::shared_ptr<SimHidDevice> dev)
{
    PlugQuietly(std::move(dev));
    // Posted even if the device was already plugged in and nothing changed.
    Announce();
}

void SimHidBus::Unplug(SimHidDevice& dev)
{
    UnplugQuietly(dev);
    Announce();
}

void SimHidBus::Deliver(SimHidDevice& dev, std::vector<std::uint8_t> report)
{
    // Copy: a delivery can release handles.
    std::vector<Handle*> targets;
    for (Handle* h : FHandles)
        if (h->Serves(dev) && h->Reading()) targets.push_back(h);
    for (Handle* h : targets) {
        // A handler called earlier in this loop may have destroyed h, so its address is looked up
        // in the live list before it is used.
        if (std::find(FHandles.begin(), FHandles.end(), h) == FHandles.end()) continue;
        h->Deliver(report);
    }
}

std::vector<HidDeviceInfo> SimHidBus::Enumerate()
{
    std::vector<HidDeviceInfo> out;
    for (auto& d : FDevices) out.push_back(d->Info);
    return out;
}

std::unique_ptr<HidHandle> SimHidBus::Open(const HidDeviceInfo& info)
{
    for (auto& d : FDevices) {
        if (d->Info.Path != info.Path) continue;
        // A device that refuses to open gives the same null as an unknown path.
        if (!d->Openable) return nullptr;
        return std::make_unique<Handle>(*this, d, d->FPlugId);
    }
    return nullptr;
}

void SimHidBus::SetChangeHandler(std::function<void()> onChange)
{
    FOnChange = std::move(onChange);
}

int SimHidBus::OpenHandles() const
{
    // Counts handles not yet destroyed, including those whose device has been unplugged.
    return static_cast<int>(FHandles.size());
}

int SimHidBus::ReadingHandles() const
{
    return static_cast<int>(std::count_if(FHandles.begin(), FHandles.end(), [](Handle* h) { return h->Reading(); }));
}
