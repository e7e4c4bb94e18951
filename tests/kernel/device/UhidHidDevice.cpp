/*
 * Carries a KernelHidDevice over /dev/uhid, where each read or write moves one uhid_event. Attach
 * creates the device from its identity, ReadOutput picks output reports out of the event stream,
 * WriteInput sends input reports, and Detach destroys the device. FFd is shared by all four and is
 * -1 while nothing is attached.
 */
#include "UhidHidDevice.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vmdev {

namespace {

// On failure errno is left for the caller to report.
bool WriteEvent(int fd, const uhid_event& ev)
{
    return ::write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

// Cuts a long string to size - 1 bytes, so the zero fill always leaves a terminator.
void CopyString(__u8* dst, std::size_t size, const std::string& s)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

}  // namespace

UhidHidDevice::UhidHidDevice(DeviceIdentity identity, std::shared_ptr<SimHidDevice> model)
    : KernelHidDevice(std::move(identity), std::move(model))
{
}

UhidHidDevice::~UhidHidDevice()
{
    // Must happen here, while Detach and ReadOutput still resolve to this class and the device
    // thread can be stopped.
    Unplug();
}

void UhidHidDevice::Attach()
{
    FFd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (FFd < 0) throw std::runtime_error(std::string("open /dev/uhid: ") + std::strerror(errno));
    const DeviceIdentity& id = Identity();
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    CopyString(ev.u.create2.name, sizeof ev.u.create2.name, id.Product);
    CopyString(ev.u.create2.phys, sizeof ev.u.create2.phys, "bramvik-vm/uhid");
    CopyString(ev.u.create2.uniq, sizeof ev.u.create2.uniq, id.Serial);
    if (id.ReportDescriptor.size() > sizeof ev.u.create2.rd_data) throw std::runtime_error("report descriptor too long for uhid");
    ev.u.create2.rd_size = static_cast<__u16>(id.ReportDescriptor.size());
    std::memcpy(ev.u.create2.rd_data, id.ReportDescriptor.data(), id.ReportDescriptor.size());
    ev.u.create2.bus = 0x06;  // BUS_VIRTUAL
    ev.u.create2.vendor = id.VendorId;
    ev.u.create2.product = id.ProductId;
    if (!WriteEvent(FFd, ev)) {
        // The text is taken before close, which may change errno.
        const std::string err = std::strerror(errno);
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error("UHID_CREATE2: " + err);
    }
}

void UhidHidDevice::Detach()
{
    // Makes a second call harmless.
    if (FFd < 0) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    // The result is not needed: closing the descriptor makes the kernel destroy the device too.
    WriteEvent(FFd, ev);
    ::close(FFd);
    FFd = -1;
}

bool UhidHidDevice::ReadOutput(std::vector<std::uint8_t>& wire, int timeoutMs)
{
    pollfd p{FFd, POLLIN, 0};
    // A timeout and a poll error both count as no report; Pump simply calls again.
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    uhid_event ev{};
    if (::read(FFd, &ev, sizeof ev) <= 0) return false;
    switch (ev.type) {
    case UHID_OUTPUT:
        if (ev.u.output.rtype != UHID_OUTPUT_REPORT) return false;
        // The size is capped so that the copy stays inside the event's data array.
        wire.assign(ev.u.output.data, ev.u.output.data + std::min<std::size_t>(ev.u.output.size, UHID_DATA_MAX));
        return true;
    case UHID_GET_REPORT: {
        // No feature or input reports on request: refuse at once rather than
        // let the asker wait out the kernel's time-out.
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = ev.u.get_report.id;
        reply.u.get_report_reply.err = EIO;
        WriteEvent(FFd, reply);
        return false;
    }
    case UHID_SET_REPORT: {
        uhid_event reply{};
        reply.type = UHID_SET_REPORT_REPLY;
        // The reply repeats the request's id, by which the kernel matches it to the waiting
        // caller. Refusing at once spares that caller the time-out here as well.
        reply.u.set_report_reply.id = ev.u.set_report.id;
        reply.u.set_report_reply.err = EIO;
        WriteEvent(FFd, reply);
        return false;
    }
    default: return false;  // start, stop, open, close
    }
}

// Errors are returned as text rather than thrown: this runs on the device thread, where Pump logs
// them and an escaping exception would end the process.
std::string UhidHidDevice::WriteInput(const std::vector<std::uint8_t>& wire)
{
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    // Checked before the copy, which would otherwise run past the event's data array.
    if (wire.size() > sizeof ev.u.input2.data) return "input report too long";
    ev.u.input2.size = static_cast<__u16>(wire.size());
    std::memcpy(ev.u.input2.data, wire.data(), wire.size());
    if (!WriteEvent(FFd, ev)) return std::strerror(errno);
    return {};
}

}  // namespace vmdev
