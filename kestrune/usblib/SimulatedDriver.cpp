// Drivers, device handles and the virtual bus of the simulated backend.
#include <algorithm>
#include <atomic>
#include <new>

#include "protocol/UnitProtocol.h"
#include "usblib/BackendEntry.h"
#include "usblib/DeviceArchive.h"
#include "usblib/SimulatedBackend.h"
#include "usblib/UsbReports.h"

namespace SimulatedBackend {

namespace {
// Atomic because a start on one thread may read it while another sets it. It stays in force for
// later starts until kUsbSuccess is stored again.
std::atomic<UsbStatus> startFailure{kUsbSuccess};

using UnitProtocol::kNameDescriptorIndex;
using UnitProtocol::kReadPipe;
using UnitProtocol::kWritePipe;
}  // namespace

// The mark is set under the unit's lock, so a read or write cannot check IsGone(), miss the change
// and then sleep through the wake-up.
void Device::MarkRemoved() {
    m_unit->ChangeAndWake([this] { MarkGone(); });
}

UsbStatus Device::DoSetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting) {
    const SimulatedUnit::Config& config = m_unit->GetConfig();
    if (config.failSetInterface) return kUsbOperationFailed;
    // The unit offers one interface with alternate setting 0 only, matching what Description()
    // reports.
    if (interfaceNumber != config.interfaceNumber || alternateSetting != 0)
        return kUsbInvalidParameter;
    return kUsbSuccess;
}

UsbStatus Device::DoGetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                        std::uint32_t bufferSize, std::uint16_t /*languageId*/,
                                        std::uint32_t* bytesRead) {
    const SimulatedUnit::Config& config = m_unit->GetConfig();
    // A device answers a request for a string it does not have with a stall.
    if (index != kNameDescriptorIndex) return kUsbStall;
    if (!config.nameDescriptor) return kUsbOperationFailed;
    // A short buffer truncates the descriptor and still succeeds: 16 bytes asked into a 10-byte
    // buffer give 10 bytes and a count of 10.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(bufferSize, config.nameDescriptor->size()));
    std::copy_n(config.nameDescriptor->data(), count, reinterpret_cast<char*>(buffer));
    *bytesRead = count;
    return kUsbSuccess;
}

UsbStatus Device::DoGetDeviceInfo(UsbDeviceDescription* description) {
    if (m_unit->GetConfig().noDeviceInfo) return kUsbOperationFailed;
    *description = m_unit->Description();
    return kUsbSuccess;
}

UsbStatus Device::DoTransfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                             std::uint32_t* transferred, const std::uint8_t* /*setupPacket*/,
                             std::uint32_t timeoutMs) {
    // Pipe and direction must agree; reading from the write pipe ends as an invalid parameter.
    // Pipe 0, the control pipe, is told apart as unsupported.
    if (pipe == kReadPipe && read)
        return m_unit->Read(*this, buffer, bufferSize, transferred, timeoutMs);
    if (pipe == kWritePipe && !read)
        return m_unit->Write(*this, buffer, bufferSize, transferred, timeoutMs);
    if (pipe == 0) return kUsbNotSupported;
    return kUsbInvalidParameter;
}

UsbStatus Device::DoSetPipeAborted(std::uint32_t pipe, bool aborted) {
    if (pipe != kReadPipe && pipe != kWritePipe) return kUsbInvalidParameter;
    // The flag belongs to this device, not to the unit, so other drivers' transfers go on. It
    // stays set until a call with `aborted` false, and transfers started meanwhile fail with
    // kUsbAborted.
    m_unit->ChangeAndWake([&] { (pipe == kReadPipe ? readAborted : writeAborted) = aborted; });
    return kUsbSuccess;
}

UsbStatus Device::DoClearHalt(std::uint32_t pipe) {
    if (pipe == 0) return kUsbInvalidParameter;
    // Success means the request was delivered, not that the halt is gone: a unit halted as not
    // clearable keeps stalling reads.
    m_unit->ClearHalt(pipe);
    return kUsbSuccess;
}

// Called under the bus's lock. The callback is posted to the driver's thread, and the description
// is captured by value because the caller's is a temporary.
void Driver::ReportArrival(Device* device, const UsbDeviceDescription& description) {
    m_thread.Post([this, device, description] {
        // A unit pulled out before its arrival came up here is not reported at all.
        if (device->IsGone()) return;
        bool take =
            m_events.attach == nullptr || m_events.attach(device, &description, m_events.userData);
        // Without kUsbAcceptControl the callback's answer is ignored and the device counts as
        // accepted, even if attach returned false.
        if ((m_options & kUsbAcceptControl) == 0) take = true;
        if (take) m_accepted.insert(device);
    });
}

void Driver::ReportRemoval(Device* device) {
    m_thread.Post([this, device] {
        // Erasing doubles as the test: a device that was refused, or gone before its arrival ran,
        // is not in the set and gets no detach. The erase comes first so that the set is updated
        // even without a detach callback.
        if (m_accepted.erase(device) > 0 && m_events.detach != nullptr)
            m_events.detach(device, m_events.userData);
    });
}

void Driver::ReportRefusal(const UsbRefusedDevice& refused) {
    m_thread.Post([refused] { ReportRefusedDevice(refused); });
}

// The order matters. Leaving the bus first stops new plug events from reaching this driver,
// stopping the thread then ends its callbacks, and only after that are the references dropped, as
// callbacks use the device pointers. These devices get no ReportRemoval().
void Driver::Shutdown() {
    const std::vector<Device*> devices = Bus::Instance().RemoveDriver(this);
    m_thread.Stop();
    for (Device* device : devices) device->DropLayerReference();
}

Bus& Bus::Instance() {
    static Bus bus;
    return bus;
}

// The caller holds the bus's lock, which guards `unit->devices`. A configured open failure is
// reported as a refusal and returns null, leaving no device on the unit.
Device* Bus::Connect(const std::shared_ptr<UnitImpl>& unit, Driver* driver) {
    if (const UsbStatus failure = unit->GetConfig().openFailure; failure != kUsbSuccess) {
        const UsbDeviceDescription description = unit->Description();
        driver->ReportRefusal({description.vendorId, description.productId, description.busNumber,
                               description.deviceAddress, failure});
        return nullptr;
    }
    auto* device = DeviceArchive::Keep(std::make_unique<Device>(unit, driver));
    auto* simulatedDevice = static_cast<Device*>(device);
    unit->devices.push_back(simulatedDevice);
    driver->ReportArrival(simulatedDevice, unit->Description());
    return simulatedDevice;
}

void Bus::PlugIn(const std::shared_ptr<UnitImpl>& unit) {
    std::lock_guard lock(m_mutex);
    // Plugging in twice changes nothing; otherwise drivers would get a second device for the same
    // plug-in.
    if (unit->plugged) return;
    unit->plugged = true;
    m_units.push_back(unit);
    for (Driver* driver : m_drivers)
        if (driver->Wants(*unit)) Connect(unit, driver);
}

// Takes the bus's lock and then, through MarkRemoved(), the unit's lock. Code holding a unit's
// lock must therefore not call into the bus, or the two orders could deadlock.
void Bus::PullOut(UnitImpl& unit) {
    std::shared_ptr<UnitImpl> held;  // keeps the unit alive until its devices are let go
    std::vector<Device*> devices;
    {
        std::lock_guard lock(m_mutex);
        if (!unit.plugged) return;
        unit.plugged = false;
        // The search cannot fail: `plugged` and membership of m_units change together under the
        // bus's lock.
        const auto found = std::find_if(m_units.begin(), m_units.end(), [&](const auto& plugged) {
            return plugged.get() == &unit;
        });
        held = std::move(*found);
        m_units.erase(found);
        // Empties the unit's list, so a later plug-in starts with new devices.
        devices.swap(unit.devices);
        for (Device* device : devices) {
            // Marked before the removal is posted, so an arrival still queued sees the device gone
            // and skips its attach.
            device->MarkRemoved();
            device->Owner()->ReportRemoval(device);
        }
    }
    // Dropped outside the bus's lock, after the removals have been posted.
    for (Device* device : devices) device->DropLayerReference();
}

bool Bus::IsPluggedIn(const UnitImpl& unit) const {
    std::lock_guard lock(m_mutex);
    return unit.plugged;
}

void Bus::AddDriver(Driver* driver) {
    std::lock_guard lock(m_mutex);
    // Joining the list and walking the units happen under one lock, so a concurrent plug-in is met
    // either in this loop or by PlugIn(), not by both and not by neither.
    m_drivers.push_back(driver);
    for (const auto& unit : m_units)
        if (driver->Wants(*unit)) Connect(unit, driver);
}

std::vector<Device*> Bus::RemoveDriver(Driver* driver) {
    std::vector<Device*> removed;
    std::lock_guard lock(m_mutex);
    m_drivers.erase(std::remove(m_drivers.begin(), m_drivers.end(), driver), m_drivers.end());
    for (const auto& unit : m_units) {
        auto& devices = unit->devices;
        // Moves the driver's devices to the tail and keeps the order of the rest: owners X, A, Y
        // become X, Y, A when A is removed, and the tail from `ownedBegin` is then marked and cut
        // off.
        const auto ownedBegin =
            std::stable_partition(devices.begin(), devices.end(),
                                  [&](Device* device) { return device->Owner() != driver; });
        for (auto it = ownedBegin; it != devices.end(); ++it) {
            (*it)->MarkRemoved();
            removed.push_back(*it);
        }
        devices.erase(ownedBegin, devices.end());
    }
    return removed;
}

void Bus::PullOutAll() {
    std::vector<std::shared_ptr<UnitImpl>> plugged;
    {
        std::lock_guard lock(m_mutex);
        // Works on a copy because PullOut() takes the same non-recursive lock and erases from
        // m_units. A unit pulled out by someone else in between is skipped there.
        plugged = m_units;
    }
    for (const auto& unit : plugged) PullOut(*unit);
}

}  // namespace SimulatedBackend

UsbStatus SimulatedUsbInit(UsbDriver** driver, const UsbMatchEntry* matchTable,
                           std::uint32_t matchCount, const UsbEventTable* events,
                           std::uint32_t options) {
    if (const UsbStatus failure = SimulatedBackend::startFailure.load(); failure != kUsbSuccess) {
        SetInitFailureReason(std::string("simulated USB start failure: ") + UsbStatusText(failure));
        return failure;
    }
    // `events` is dereferenced here and must not be null, though its individual callbacks may be.
    // The driver keeps copies of the table and the events.
    auto* created =
        new (std::nothrow) SimulatedBackend::Driver(matchTable, matchCount, *events, options);
    if (created == nullptr) return kUsbOutOfMemory;
    if (!created->Start()) {
        // The driver has not joined the bus yet, so nothing else points to it and it can simply be
        // deleted.
        delete created;
        return kUsbInsufficientResources;
    }
    // Joining posts the arrivals and draining waits for them, so units already plugged in are
    // reported before the call returns. Attach callbacks can thus run before `*driver` is set.
    SimulatedBackend::Bus::Instance().AddDriver(created);
    created->DrainArrivals();
    *driver = created;
    return kUsbSuccess;
}

void SimulatedUsb::FailStarts(UsbStatus status) { SimulatedBackend::startFailure.store(status); }
