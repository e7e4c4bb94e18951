#include "cim/CimProfile.h"

const DeviceProfile CimProfile = {
    .VendorId = CimVendorId,
    .ProductId = CimProductId,
    .InputReportLength = 8,
    .CommandReportId = 5,
    // The CIM device is told to enable itself and nothing waits for an answer.
    .ReplyWait = false,
    .ProductLine = "QOV",
    .ProductType = "CIM",
    .MajorVersion = 1,
    .MinorVersion = 0,
    .ConnectedSuffix = " is connected.",
    .NotConnectedStatus = "Please connect CIM Device.",
    .NotFoundPanel = "CIM Device is not found.",
    .InUseStatus = "CIM Device is in use by another program.",
    // No firmware rows: nothing to start by itself and no run to break.
    .AutoStartAndBreak = false,
};
