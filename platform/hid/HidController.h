#pragma once
// The HID device controller: scans that compare the present devices with its
// own list, plug events, enumeration, check-out and check-in of device objects,
// and one reader per device that has a data event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/HidBackend.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Events.h"

class MessageLoop;
class TJvHidDevice;
class TJvHidDeviceController;

struct HIDD_ATTRIBUTES {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

struct HIDP_CAPS {
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
};

using TJvHidDataEvent = TEvent<void(TJvHidDevice* HidDev, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size)>;
using TJvHidPlugEvent = TEvent<void(TJvHidDevice* HidDev)>;
using TJvHidEnumerateEvent = TEvent<bool(TJvHidDevice* HidDev, int Idx)>;
using TJvHidDataErrorEvent = TEvent<void(TJvHidDevice* HidDev, std::uint32_t Error)>;

// A device claimed for one command (HidHandle::TryLock). The claim stays with
// the opening, not with the device object: it outlasts the check-ins of a
// rebuild and ends when the claim is released, whatever became of the device.
class THidClaim {
public:
    ~THidClaim();
    THidClaim(const THidClaim&) = delete;
    THidClaim& operator=(const THidClaim&) = delete;

    // Whether this claim is the one on the device object's opening.
    bool Covers(const TJvHidDevice& dev) const;

private:
    friend class TJvHidDevice;
    explicit THidClaim(std::shared_ptr<HidHandle> handle) : FHandle(std::move(handle)) {}
    std::shared_ptr<HidHandle> FHandle;
};

class TJvHidDevice : public TObject {
public:
    ~TJvHidDevice() override;

    const HIDD_ATTRIBUTES& Attributes() const { return FAttributes; }
    std::uint16_t VendorID() const { return FAttributes.VendorID; }
    std::uint16_t ProductID() const { return FAttributes.ProductID; }
    // All zero when the device's capabilities cannot be read.
    const HIDP_CAPS& Caps() const { return FCaps; }
    const std::string& ProductName() const { return FInfo.ProductName; }
    const std::string& SerialNumber() const { return FInfo.SerialNumber; }
    const std::string& DevicePath() const { return FInfo.Path; }

    bool HasReadWriteAccess() const;
    bool IsPluggedIn() const { return FPluggedIn; }
    bool IsCheckedOut() const { return FCheckedOut; }

    // Setting a data event on a present, checked-out device with read-write
    // access starts its reader; clearing it stops the reader.
    const TJvHidDataEvent& OnData() const { return FOnData; }
    void SetOnData(TJvHidDataEvent handler);

    // One synchronous output report; byte 0 is the report ID. On failure the
    // system's error code is left for os::GetLastError.
    bool WriteFile(const std::uint8_t* data, std::size_t size);

    // Claims the device for this program's opening, without waiting. Null
    // when another opening holds it; a device without an opening gives a claim
    // that holds nothing (its writes fail on their own).
    std::unique_ptr<THidClaim> Claim();

private:
    friend class TJvHidDeviceController;
    friend class THidClaim;
    TJvHidDevice(TJvHidDeviceController& owner, const HidDeviceInfo& info, std::shared_ptr<HidHandle> handle);

    void StartReader();
    void StopReader();
    void Unplug();

    TJvHidDeviceController& FOwner;
    HidDeviceInfo FInfo;
    HIDD_ATTRIBUTES FAttributes;
    HIDP_CAPS FCaps;
    std::shared_ptr<HidHandle> FHandle;
    TJvHidDataEvent FOnData;
    bool FPluggedIn = true;
    bool FCheckedOut = false;
    bool FReading = false;
};

class TJvHidDeviceController : public TComponent {
public:
    // Requests its own first scan from the loop; it runs when the loop gets to it.
    TJvHidDeviceController(TComponent* owner, std::string name, MessageLoop& loop, HidBackend& backend);
    ~TJvHidDeviceController() override;

    TJvHidPlugEvent OnArrival;
    TJvHidPlugEvent OnRemoval;
    TJvHidEnumerateEvent OnEnumerate;
    TJvHidDataErrorEvent OnDeviceDataError;

    const TNotifyEvent& OnDeviceChange() const { return FOnDeviceChange; }
    // Assigning a handler other than the one held scans at once, inside the
    // assignment (except while loading); the same handler again does nothing.
    void SetOnDeviceChange(TNotifyEvent handler);

    // Set while the form description loads the component.
    void SetLoading(bool loading) { FLoading = loading; }

    // The scan: removals from the last position to the first, then arrivals
    // in system order, then OnDeviceChange once if anything changed (and at
    // every scan from the controller's own first one until the system next
    // announces a change).
    void DeviceChange();

    // OnEnumerate for every present device of the list, with its position.
    void Enumerate();

    // The device object at a list position, marked checked out; null when the
    // position is out of range or that device is already checked out.
    TJvHidDevice* CheckOutByIndex(int idx);
    // Releases a checked-out object: a present device gets a fresh checked-in
    // object in the same position carrying the data event over; a device that
    // is gone loses its position.
    void CheckIn(TJvHidDevice*& dev);

    int Count() const { return static_cast<int>(FList.size()); }
    TJvHidDevice* Device(int idx) const { return FList.at(idx).get(); }

    MessageLoop& Loop() const { return FLoop; }

private:
    void SystemChanged();

    MessageLoop& FLoop;
    HidBackend& FBackend;
    std::vector<std::unique_ptr<TJvHidDevice>> FList;
    TNotifyEvent FOnDeviceChange;
    bool FLoading = false;
    bool FOwnFirstScanDone = false;
    bool FReportEveryScan = false;
    // Set by the destructor so that late posted scans do nothing.
    std::shared_ptr<bool> FAlive;
};
