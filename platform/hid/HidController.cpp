/*
 * Keeps a list of device objects in step with what the backend enumerates. DeviceChange is the
 * centre: the first posted scan, system announcements and a new change handler all lead to it, and
 * it fires the plug events. A device's input reports flow only while it is plugged in, checked out
 * and has a data event. The handle is shared between the device object, its replacement after
 * CheckIn and any claim, so an opening can outlive the object that first held it.
 */
#include "platform/hid/HidController.h"

#include <algorithm>
#include <cerrno>

#include "platform/os/Os.h"
#include "platform/vcl/MessageLoop.h"

TJvHidDevice::TJvHidDevice(TJvHidDeviceController& owner, const HidDeviceInfo& info, std::shared_ptr<HidHandle> handle)
    : FOwner(owner), FInfo(info), FHandle(std::move(handle))
{
    FAttributes.VendorID = info.VendorID;
    FAttributes.ProductID = info.ProductID;
    FAttributes.VersionNumber = info.VersionNumber;
    FCaps.InputReportByteLength = info.InputReportByteLength;
    FCaps.OutputReportByteLength = info.OutputReportByteLength;
    FCaps.FeatureReportByteLength = info.FeatureReportByteLength;
}

TJvHidDevice::~TJvHidDevice()
{
    StopReader();
}

bool TJvHidDevice::HasReadWriteAccess() const
{
    return FHandle && FHandle->HasReadWriteAccess();
}

void TJvHidDevice::SetOnData(TJvHidDataEvent handler)
{
    FOnData = std::move(handler);
    if (FOnData)
        StartReader();
    else
        StopReader();
}

void TJvHidDevice::StartReader()
{
    // Both SetOnData and CheckOutByIndex end here, so whichever supplies the last missing
    // condition starts the reader; FReading keeps a second call from starting it twice.
    if (FReading || !FPluggedIn || !FCheckedOut || !FOnData || !HasReadWriteAccess()) return;
    FReading = true;
    FHandle->StartReading([this](const std::uint8_t* data, std::size_t size) {
        if (size < 1 || !FOnData) return;
        // The event's Size is 16 bits and excludes the ID byte: an 8-byte report gives 7, and
        // anything above 65535 is cut to that.
        std::size_t rest = std::min<std::size_t>(size - 1, 0xFFFF);
        FOnData(this, data[0], data + 1, static_cast<std::uint16_t>(rest));
    });
}

void TJvHidDevice::StopReader()
{
    if (!FReading) return;
    FReading = false;
    FHandle->StopReading();
}

void TJvHidDevice::Unplug()
{
    StopReader();
    FPluggedIn = false;
}

bool TJvHidDevice::WriteFile(const std::uint8_t* data, std::size_t size)
{
    if (!FPluggedIn || !FHandle) {
        os::SetLastError(ENODEV);
        return false;
    }
    int err = 0;
    if (FHandle->Write(data, size, err)) return true;
    os::SetLastError(err);
    return false;
}

THidClaim::~THidClaim()
{
    if (FHandle) FHandle->Unlock();
}

bool THidClaim::Covers(const TJvHidDevice& dev) const
{
    // Compares openings, not device objects, so the claim still covers the fresh object that
    // CheckIn makes from the same handle. A claim holding nothing covers no device.
    return FHandle && FHandle == dev.FHandle;
}

std::unique_ptr<THidClaim> TJvHidDevice::Claim()
{
    if (FHandle && !FHandle->TryLock()) return nullptr;
    return std::unique_ptr<THidClaim>(new THidClaim(FHandle));
}

TJvHidDeviceController::TJvHidDeviceController(TComponent* owner, std::string name, MessageLoop& loop,
                                               HidBackend& backend)
    : TComponent(owner, std::move(name)), FLoop(loop), FBackend(backend), FAlive(std::make_shared<bool>(true))
{
    FBackend.SetChangeHandler([this] { SystemChanged(); });
    // The posted scan may run after the controller is gone, so it tests this weak pointer before
    // touching any member through this.
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive] {
        if (alive.expired()) return;
        FOwnFirstScanDone = true;
        FReportEveryScan = true;
        DeviceChange();
    });
}

TJvHidDeviceController::~TJvHidDeviceController()
{
    // The backend's callback captures this, so it is replaced before teardown starts.
    FBackend.SetChangeHandler({});
    FAlive.reset();
    // Readers stop before their objects go; nothing outlives the controller.
    for (auto& d : FList) d->StopReader();
    FList.clear();
}

void TJvHidDeviceController::SystemChanged()
{
    FReportEveryScan = false;
    DeviceChange();
}

void TJvHidDeviceController::SetOnDeviceChange(TNotifyEvent handler)
{
    // Must be compared before the move below empties handler.
    bool same = FOnDeviceChange.SameHandler(handler);
    FOnDeviceChange = std::move(handler);
    if (!same && !FLoading) DeviceChange();
}

void TJvHidDeviceController::DeviceChange()
{
    std::vector<HidDeviceInfo> present = FBackend.Enumerate();
    auto isPresent = [&](const std::string& path) {
        return std::any_of(present.begin(), present.end(), [&](const HidDeviceInfo& i) { return i.Path == path; });
    };

    bool changed = false;
    // Removals, from the last position to the first.
    for (int i = Count() - 1; i >= 0; --i) {
        // An OnRemoval handler may release devices and shorten the list, leaving i past its end.
        if (i >= Count()) continue;
        TJvHidDevice* d = FList[i].get();
        if (d->IsPluggedIn() && isPresent(d->DevicePath())) continue;
        d->Unplug();
        changed = true;
        if (OnRemoval) OnRemoval(d);
        // A checked-out object stays listed, marked not present, until released.
        auto it = std::find_if(FList.begin(), FList.end(), [d](const auto& p) { return p.get() == d; });
        // Searched again by address because the handler may have moved or freed the entry; d is
        // not dereferenced after the event.
        if (it != FList.end() && !(*it)->IsCheckedOut()) FList.erase(it);
    }

    // Arrivals, in the system's order.
    for (const HidDeviceInfo& info : present) {
        // Unplugged objects still checked out don't count, so a device returning on the same path
        // gets a new entry.
        bool listed = std::any_of(FList.begin(), FList.end(), [&](const auto& d) {
            return d->IsPluggedIn() && d->DevicePath() == info.Path;
        });
        if (listed) continue;
        std::shared_ptr<HidHandle> handle = FBackend.Open(info);
        if (!handle) continue;  // cannot be opened or identified: never listed
        FList.push_back(std::unique_ptr<TJvHidDevice>(new TJvHidDevice(*this, info, std::move(handle))));
        changed = true;
        if (OnArrival) OnArrival(FList.back().get());
    }

    if ((changed || FReportEveryScan) && FOnDeviceChange) FOnDeviceChange(this);
}

void TJvHidDeviceController::Enumerate()
{
    // Idx is the list position, gaps included: with position 1 of three unplugged, the handler
    // sees 0 and 2. Count and OnEnumerate are read afresh each round, as the handler may change
    // them.
    for (int i = 0; i < Count(); ++i) {
        TJvHidDevice* d = FList[i].get();
        if (!d->IsPluggedIn()) continue;
        if (!OnEnumerate) break;
        if (!OnEnumerate(d, i)) break;
    }
}

TJvHidDevice* TJvHidDeviceController::CheckOutByIndex(int idx)
{
    if (idx < 0 || idx >= Count()) return nullptr;
    TJvHidDevice* d = FList[idx].get();
    if (d->IsCheckedOut()) return nullptr;
    d->FCheckedOut = true;
    d->StartReader();
    return d;
}

void TJvHidDeviceController::CheckIn(TJvHidDevice*& dev)
{
    if (!dev) return;
    // The lookup reads dev by reference, so it has to finish before dev is nulled. A pointer not
    // in the list is still nulled, and nothing else happens.
    auto it = std::find_if(FList.begin(), FList.end(), [&](const auto& p) { return p.get() == dev; });
    dev = nullptr;
    if (it == FList.end()) return;
    TJvHidDevice* old = it->get();
    // The replacement shares this handle, so the old object's reader must stop before the handle
    // passes on.
    old->StopReader();
    if (old->IsPluggedIn()) {
        auto fresh = std::unique_ptr<TJvHidDevice>(new TJvHidDevice(*this, old->FInfo, old->FHandle));
        fresh->FOnData = old->FOnData;
        *it = std::move(fresh);
    } else {
        FList.erase(it);
    }
}
