#include "cim/CimProfile.h"

const DeviceProfile CimProfile = {
    CimVendorId,
    CimProductId,
    8,
    5,
    // The CIM device is told to enable itself and nothing waits for an answer.
    false,
    "QOV",
    "CIM",
    1,
    0,
    " is connected.",
    "Please connect CIM Device.",
    "CIM Device is not found.",
    false,
};
