#pragma once
// The devices the VM test plugs in, with the identities the programs look for.

#include <memory>
#include <string>

#include "GadgetHidDevice.h"
#include "UhidHidDevice.h"

class SimKvmProgrammer;
class SimCimDevice;

namespace vmdev {

inline constexpr const char* TestManufacturer = "Bramvik Test Devices";

// The KVM programmer as a USB device: 5E3A:FF03, report ID 4, 8-byte input
// and 64-byte output reports, product "KVM Switch Programmer".
DeviceIdentity ProgrammerIdentity(const std::string& serial);
// The same programmer through uhid, its descriptor without report IDs.
DeviceIdentity ProgrammerWithoutIdsIdentity(const std::string& serial);
// The CIM device: 0416:8249, report ID 5, 8-byte input reports.
DeviceIdentity CimIdentity(const std::string& serial);
// A plain keyboard that no program takes.
DeviceIdentity KeyboardIdentity(const std::string& serial);

// Gadgets and uhid devices with their firmware.
std::unique_ptr<GadgetHidDevice> MakeProgrammerGadget(const std::string& serial);
std::unique_ptr<UhidHidDevice> MakeProgrammerWithoutIds(const std::string& serial);
std::unique_ptr<GadgetHidDevice> MakeCimGadget(const std::string& serial);
// A composite USB device with the programmer's ids: a boot keyboard
// (interface 0) and a boot mouse (1) ahead of the programmer's own
// interface (2), which the model serves.
std::unique_ptr<GadgetHidDevice> MakeCompositeProgrammerGadget(const std::string& serial);
// The same composite device with a keyboard and a mouse that are not boot
// interfaces (subclass 0; the mouse still names protocol 2, as some firmware
// does without the boot subclass), ahead of the programmer's interface.
std::unique_ptr<GadgetHidDevice> MakeCompositeNonBootGadget(const std::string& serial);
// The programmer's shape under another vendor's ids (1D6B:0105).
std::unique_ptr<GadgetHidDevice> MakeOtherVendorGadget(const std::string& serial);
std::unique_ptr<UhidHidDevice> MakeKeyboard(const std::string& serial);

}  // namespace vmdev
