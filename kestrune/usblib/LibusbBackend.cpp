// The libusb backend's driver: a libusb context per UsbInit with a thread handling its events,
// and the layer's callback thread, which alone calls the attach and detach callbacks.
// libusb's hot-plug callback only queues: blocking calls such as descriptor reads are not
// allowed inside it. Where libusb has no hot-plug, the device list is polled instead.
#include "usblib/LibusbBackend.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <set>
#include <system_error>

#include "usblib/BackendEntry.h"
#include "usblib/DeviceArchive.h"
#include "usblib/LibusbStatus.h"
#include "usblib/UsbReports.h"

namespace LibusbBackend {

namespace {
constexpr auto kPollPeriod = std::chrono::milliseconds(500);
// 0.2 seconds: the longest idle wait before RunEvents looks at m_stopEvents again.
constexpr long kEventWaitMicroseconds = 200000;

std::atomic<bool> forcePolling{false};

UsbPipeType PipeType(std::uint8_t attributes) {
    switch (attributes & LIBUSB_TRANSFER_TYPE_MASK) {
        case LIBUSB_TRANSFER_TYPE_ISOCHRONOUS:
            return UsbPipeType::Isochronous;
        case LIBUSB_TRANSFER_TYPE_BULK:
            return UsbPipeType::Bulk;
        case LIBUSB_TRANSFER_TYPE_INTERRUPT:
            return UsbPipeType::Interrupt;
        default:
            return UsbPipeType::Control;
    }
}

// Reads what matching needs and the first interface's settings from the active configuration.
void ReadFirstInterface(libusb_device* device, UsbDeviceIdentity& identity, FirstInterface& first) {
    // On failure both outputs stay as they came in: matching then sees only the ids and class from
    // the device descriptor, and the device is described without pipes.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface& interface = config->interface[0];
        const libusb_interface_descriptor& primary = interface.altsetting[0];
        identity.interfaceClass = primary.bInterfaceClass;
        identity.interfaceSubClass = primary.bInterfaceSubClass;
        identity.interfaceProtocol = primary.bInterfaceProtocol;
        first.interfaceNumber = primary.bInterfaceNumber;
        // The class values come from the first setting alone, but the pipes of every setting are
        // kept, because Device::Description picks them by the setting in force.
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            FirstInterface::Setting described{setting.bAlternateSetting, {}};
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                // A wMaxPacketSize of 0x1400, for example, is masked to 0x400, a packet of 1024
                // bytes.
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                // Bits 11-12 give extra transactions per microframe, not the packet size.
                described.pipes.push_back(
                    {endpoint.bEndpointAddress, PipeType(endpoint.bmAttributes),
                     static_cast<std::uint32_t>(endpoint.wMaxPacketSize & 0x7FF)});
            }
            first.settings.push_back(std::move(described));
        }
    }
    libusb_free_config_descriptor(config);
}

// Why libusb could not start, with the likeliest cause when the USB file system is missing.
std::string InitFailureText(int error) {
    std::string text = std::string("libusb could not start: ") + libusb_strerror(error);
    if (access("/dev/bus/usb", F_OK) != 0) text += " (no USB device folder /dev/bus/usb)";
    return text;
}

void ReportOpenFailure(libusb_device* device, const UsbDeviceIdentity& identity, int error) {
    UsbRefusedDevice refused;
    refused.vendorId = identity.vendorId;
    refused.productId = identity.productId;
    refused.busNumber = libusb_get_bus_number(device);
    refused.deviceAddress = libusb_get_device_address(device);
    refused.status = StatusFromLibusbError(error);
    ReportRefusedDevice(refused);
}
}  // namespace

void ForceDeviceListPolling(bool force) { forcePolling.store(force); }

// The event thread must run before any attach callback does, since a string read made from a
// callback waits for a transfer that only this thread completes. When a later step fails, Shutdown
// undoes the steps already taken.
UsbStatus Driver::Start() {
    const int initialised = libusb_init(&m_context);
    if (initialised < 0) {
        // Nothing has been started yet, so there is nothing to shut down.
        m_context = nullptr;
        SetInitFailureReason(InitFailureText(initialised));
        return StatusFromLibusbError(initialised);
    }
    try {
        m_eventThread = std::thread([this] { RunEvents(); });
    } catch (const std::system_error&) {
        Shutdown();
        return kUsbInsufficientResources;
    }
    if (!forcePolling.load() && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        // Devices already present are reported from inside this call; they are queued too.
        m_hotplugRegistered =
            libusb_hotplug_register_callback(
                m_context,
                static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                  LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, this, &m_hotplugHandle) == LIBUSB_SUCCESS;
    }
    bool started = false;
    // A registration that failed ends in polling too, just like a libusb without hot-plug.
    if (m_hotplugRegistered) {
        started = m_callbackThread.Start();
    } else {
        // The periodic job first runs after a whole period. Without this extra poll, the Drain
        // below would return before any device had been looked for.
        m_callbackThread.Post([this] { PollDeviceList(); });
        started = m_callbackThread.Start([this] { PollDeviceList(); }, kPollPeriod);
    }
    if (!started) {
        Shutdown();
        return kUsbInsufficientResources;
    }
    // The devices present now were queued above: their attach callbacks have returned when the
    // start does, so a caller that lists units does not miss a slow one.
    m_callbackThread.Drain();
    return kUsbSuccess;
}

// The order matters. Hot-plug goes first so that no new jobs arrive, then the callback thread,
// after which m_known can be used from here. The event thread must outlive the devices, because
// their cancelled transfers finish on it, and the context goes last. Each step copes with a part
// that was never started, as Start relies on this when it fails.
void Driver::Shutdown() {
    if (m_hotplugRegistered) libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    m_hotplugRegistered = false;
    m_callbackThread.Stop();
    // These devices get no detach callback; they are only cancelled and let go.
    for (auto& [device, entry] : m_known)
        if (entry.device != nullptr) LetGo(entry.device);
    m_known.clear();
    {
        // A call in progress on a device ends promptly: its transfer was cancelled.
        std::unique_lock lock(m_liveMutex);
        m_allReleased.wait(lock, [&] { return m_liveDevices == 0; });
    }
    // Set before the interrupt, so that the woken event thread finds it and leaves its loop
    // without waiting out the 0.2 seconds.
    m_stopEvents = true;
    if (m_context != nullptr) libusb_interrupt_event_handler(m_context);
    if (m_eventThread.joinable()) m_eventThread.join();
    if (m_context != nullptr) libusb_exit(m_context);
    m_context = nullptr;
}

// The last step of Device::ReleaseResources, when the handle is already closed; Shutdown waits for
// the count to reach 0 before it ends the context.
void Driver::DeviceReleased() {
    std::lock_guard lock(m_liveMutex);
    --m_liveDevices;
    m_allReleased.notify_all();  // under the lock: Shutdown may free the driver right after
}

// While a copy of this pointer exists, libusb cannot free the device and reuse its address, so the
// address can serve as the key of m_known.
Driver::DeviceReference Driver::Reference(libusb_device* device) {
    return DeviceReference(libusb_ref_device(device), libusb_unref_device);
}

// The reference is taken here because libusb may free the device once this callback returns.
// Arrivals and removals share one queue, so a quick unplug is handled after its arrival.
int LIBUSB_CALL Driver::OnHotplug(libusb_context*, libusb_device* device,
                                  libusb_hotplug_event event, void* user) {
    auto* self = static_cast<Driver*>(user);
    DeviceReference reference = Reference(device);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        self->m_callbackThread.Post([self, reference] { self->HandleArrival(reference); });
    else
        self->m_callbackThread.Post([self, reference] { self->HandleRemoval(reference.get()); });
    return 0;  // stay registered
}

// Completed transfers and later hot-plug events are reported from this thread, so a callback that
// blocked here would hold up every transfer of the driver.
void Driver::RunEvents() {
    while (!m_stopEvents.load()) {
        timeval wait{0, kEventWaitMicroseconds};
        libusb_handle_events_timeout_completed(m_context, &wait, nullptr);
    }
}

// Compares libusb's present list with m_known by device pointer. Arrivals are handled before
// departures, so a unit replugged between two polls can be attached as a new device before the old
// one is detached.
void Driver::PollDeviceList() {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    // A failed listing changes nothing; taken as an empty list, it would detach every unit.
    if (count < 0) return;
    std::set<libusb_device*> present(list, list + count);
    for (ssize_t i = 0; i < count; ++i)
        if (m_known.count(list[i]) == 0) HandleArrival(Reference(list[i]));
    // Collected first, because HandleRemoval erases from m_known, which would break the loop over
    // it.
    std::vector<libusb_device*> gone;
    for (const auto& [device, entry] : m_known)
        if (present.count(device) == 0) gone.push_back(device);
    for (libusb_device* device : gone) HandleRemoval(device);
    // The 1 drops the list's own references; known devices live on through the ones in m_known.
    libusb_free_device_list(list, 1);
}

// Runs on the callback thread, for hot-plug and polling alike. A device that does not match is not
// remembered, so polling reads its descriptors again each time.
void Driver::HandleArrival(const DeviceReference& reference) {
    libusb_device* const usbDevice = reference.get();
    // While the hot-plug callback is being registered, libusb may report the same device twice.
    if (m_known.count(usbDevice) != 0) return;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(usbDevice, &descriptor) != LIBUSB_SUCCESS) return;
    UsbDeviceIdentity identity;
    identity.vendorId = descriptor.idVendor;
    identity.productId = descriptor.idProduct;
    identity.deviceClass = descriptor.bDeviceClass;
    identity.deviceSubClass = descriptor.bDeviceSubClass;
    FirstInterface first;
    ReadFirstInterface(usbDevice, identity, first);
    if (!MatchesAny(m_matchTable, identity)) return;

    Known& entry = m_known[usbDevice];
    entry = Known{reference, nullptr, false};
    libusb_device_handle* handle = nullptr;
    // A device we may not open (no access) is remembered, so that polling does not retry it.
    const int opened = libusb_open(usbDevice, &handle);
    if (opened != LIBUSB_SUCCESS) {
        ReportOpenFailure(usbDevice, identity, opened);
        return;
    }
    UsbDeviceDescription description;
    description.vendorId = identity.vendorId;
    description.productId = identity.productId;
    description.busNumber = libusb_get_bus_number(usbDevice);
    description.deviceAddress = libusb_get_device_address(usbDevice);
    {
        // Counted before the device can be released, as its release counts down again and Shutdown
        // waits for 0.
        std::lock_guard lock(m_liveMutex);
        ++m_liveDevices;
    }
    auto* device = static_cast<Device*>(DeviceArchive::Keep(
        std::make_unique<Device>(*this, usbDevice, handle, description, std::move(first))));
    entry.device = device;

    // Adds the interface number and the pipes of the active setting, which the description built
    // above lacks.
    description = device->Description();
    bool take =
        m_events.attach == nullptr || m_events.attach(device, &description, m_events.userData);
    // Without this option the callback's answer is ignored, and the device is kept even if it
    // returned false.
    if ((m_options & kUsbAcceptControl) == 0) take = true;
    if (take) {
        entry.accepted = true;
    } else {
        // The entry stays without a device, so a declined unit is not offered again until it has
        // been unplugged.
        entry.device = nullptr;
        LetGo(device);
    }
}

// The device is marked gone before the detach callback, so that calls waiting on it end, and the
// layer's reference is dropped only after the callback has returned.
void Driver::HandleRemoval(libusb_device* usbDevice) {
    const auto found = m_known.find(usbDevice);
    if (found == m_known.end()) return;
    // A copy, because the erase destroys the original; it also holds the libusb reference until
    // this function ends.
    const Known entry = found->second;
    m_known.erase(found);
    // Declined or never opened: the program has no device to be told about. With the entry erased,
    // a replugged unit starts afresh.
    if (entry.device == nullptr) return;
    entry.device->MarkRemoved();
    if (entry.accepted && m_events.detach != nullptr)
        m_events.detach(entry.device, m_events.userData);
    entry.device->DropLayerReference();
}

void Driver::LetGo(Device* device) {
    device->MarkRemoved();
    device->DropLayerReference();
}

}  // namespace LibusbBackend

UsbStatus LibusbInit(UsbDriver** driver, const UsbMatchEntry* matchTable, std::uint32_t matchCount,
                     const UsbEventTable* events, std::uint32_t options) {
    // The driver copies the match and event tables, so the caller's may go away after this call;
    // events must not be null.
    auto* created =
        new (std::nothrow) LibusbBackend::Driver(matchTable, matchCount, *events, options);
    if (created == nullptr) return kUsbOutOfMemory;
    const UsbStatus status = created->Start();
    // A failed Start has already stopped what it started, so deleting is enough, and the caller's
    // pointer stays untouched.
    if (status != kUsbSuccess) {
        delete created;
        return status;
    }
    *driver = created;
    return kUsbSuccess;
}
