/*
 * Builds the devices that the VM test plugs in. The identity functions fill in what the host gets
 * to see, and the Make functions join an identity to a kernel transport, USB gadget or uhid, and
 * to a simulated model or none. Where there is a model, it gets the same serial as the identity.
 * Nothing is plugged here: the caller owns the returned device and calls Plug on it.
 */
#include "TestDevices.h"

#include "ReportDescriptors.h"
#include "testing/SimCimDevice.h"
#include "testing/SimKvmProgrammer.h"

namespace vmdev {

DeviceIdentity ProgrammerIdentity(const std::string& serial)
{
    DeviceIdentity id;
    id.VendorId = 0x5E3A;
    id.ProductId = 0xFF03;
    id.Manufacturer = TestManufacturer;
    id.Product = "KVM Switch Programmer";
    id.Serial = serial;
    id.ReportDescriptor = ProgrammerReportDescriptor();
    id.ReportId = 4;
    // The longest report is the output one: 63 data bytes and the ID. Input reports have 8 bytes.
    id.MaxReportLength = 64;
    return id;
}

DeviceIdentity ProgrammerWithoutIdsIdentity(const std::string& serial)
{
    DeviceIdentity id = ProgrammerIdentity(serial);
    id.ReportDescriptor = ProgrammerReportDescriptorWithoutIds();
    id.ReportId = 0;
    // The host side uses no IDs, but the model is the same as the gadget's and still expects 4 in
    // byte 0.
    id.ModelReportId = 4;
    // One less than the programmer's 64, as no ID byte travels with the 63 data bytes.
    id.MaxReportLength = 63;
    return id;
}

DeviceIdentity CimIdentity(const std::string& serial)
{
    DeviceIdentity id;
    id.VendorId = 0x0416;
    id.ProductId = 0x8249;
    id.Manufacturer = TestManufacturer;
    id.Product = "CIM Device";
    id.Serial = serial;
    id.ReportDescriptor = CimReportDescriptor();
    id.ReportId = 5;
    id.MaxReportLength = CimOutputReportLength;
    return id;
}

DeviceIdentity KeyboardIdentity(const std::string& serial)
{
    DeviceIdentity id;
    id.VendorId = 0x1D6B;  // the Linux Foundation's id, as gadget examples use
    id.ProductId = 0x0104;
    id.Manufacturer = TestManufacturer;
    id.Product = "Test Keyboard";
    id.Serial = serial;
    id.ReportDescriptor = KeyboardReportDescriptor();
    // ReportId keeps its default 0, as the descriptor declares none. The 8-byte input report is
    // the longest; the LED output report has 1 byte.
    id.MaxReportLength = 8;
    return id;
}

std::unique_ptr<GadgetHidDevice> MakeProgrammerGadget(const std::string& serial)
{
    // The gadget name is fixed and must be unique among live gadgets, so two devices from this
    // function cannot live side by side. The other gadget makers each use a different name.
    return std::make_unique<GadgetHidDevice>("programmer", ProgrammerIdentity(serial),
                                             std::make_shared<SimKvmProgrammer>(serial, 64));
}

std::unique_ptr<UhidHidDevice> MakeProgrammerWithoutIds(const std::string& serial)
{
    return std::make_unique<UhidHidDevice>(ProgrammerWithoutIdsIdentity(serial),
                                           std::make_shared<SimKvmProgrammer>(serial, 64));
}

std::unique_ptr<GadgetHidDevice> MakeCimGadget(const std::string& serial)
{
    return std::make_unique<GadgetHidDevice>("cim", CimIdentity(serial),
                                             std::make_shared<SimCimDevice>(serial, 8, CimOutputReportLength));
}

std::unique_ptr<GadgetHidDevice> MakeCompositeProgrammerGadget(const std::string& serial)
{
    // Extra interfaces come before the identity's own, so the programmer is the third interface,
    // after keyboard and mouse. The model serves only that third one.
    std::vector<ExtraHidInterface> boot{
        {"keyboard", KeyboardReportDescriptor(), 8, 1, 1},
        {"mouse", MouseReportDescriptor(), 3, 1, 2},
    };
    return std::make_unique<GadgetHidDevice>("composite", ProgrammerIdentity(serial),
                                             std::make_shared<SimKvmProgrammer>(serial, 64), std::move(boot));
}

std::unique_ptr<GadgetHidDevice> MakeCompositeNonBootGadget(const std::string& serial)
{
    // Same names, descriptors and lengths as in the composite above; only the last two numbers
    // differ, 1, 1 and 1, 2 there against 0, 0 and 0, 2 here.
    std::vector<ExtraHidInterface> plain{
        {"keyboard", KeyboardReportDescriptor(), 8, 0, 0},
        {"mouse", MouseReportDescriptor(), 3, 0, 2},
    };
    return std::make_unique<GadgetHidDevice>("nonboot", ProgrammerIdentity(serial),
                                             std::make_shared<SimKvmProgrammer>(serial, 64), std::move(plain));
}

std::unique_ptr<GadgetHidDevice> MakeOtherVendorGadget(const std::string& serial)
{
    // Report descriptor and lengths stay the programmer's, so only the ids and the product name
    // tell the two apart. Without a model the device records reports and answers none.
    DeviceIdentity id = ProgrammerIdentity(serial);
    id.VendorId = 0x1D6B;
    id.ProductId = 0x0105;
    id.Product = "Other Vendor Device";
    return std::make_unique<GadgetHidDevice>("othervendor", id, nullptr);
}

std::unique_ptr<UhidHidDevice> MakeKeyboard(const std::string& serial)
{
    return std::make_unique<UhidHidDevice>(KeyboardIdentity(serial), nullptr);
}

}  // namespace vmdev
