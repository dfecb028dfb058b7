// One device of the libusb backend. Transfers are asynchronous underneath, so that a removal
// or UsbUninit can cancel a pending read instead of waiting out its time-out.
#include <algorithm>
#include <climits>
#include <cstring>

#include "usblib/LibusbBackend.h"
#include "usblib/LibusbStatus.h"

namespace LibusbBackend {

namespace {
// Per request: a string read without a given language makes two and can take about 2 seconds.
constexpr unsigned kControlTimeoutMs = 1000;
constexpr std::uint16_t kMaxDescriptorLength = 255;
constexpr std::uint16_t kUsEnglish = 0x0409;
constexpr std::uint8_t kStandardDeviceToHost = 0x80;  // direction in, standard request, device
}  // namespace

// Takes over openHandle and adds its own reference to usbDevice; ReleaseResources gives both back.
Device::Device(Driver& owner, libusb_device* usbDevice, libusb_device_handle* openHandle,
               const UsbDeviceDescription& description, FirstInterface interfaceSettings)
    : m_driver(&owner),
      m_device(libusb_ref_device(usbDevice)),
      m_handle(openHandle),
      m_identity(description),
      m_firstInterface(std::move(interfaceSettings)) {}

// Only the active setting can change, so only that part needs the lock. If no recorded setting has
// its number, the pipes stay as they are in m_identity.
UsbDeviceDescription Device::Description() {
    UsbDeviceDescription description = m_identity;
    description.interfaceNumber = m_firstInterface.interfaceNumber;
    std::lock_guard lock(m_mutex);
    description.alternateSetting = m_activeAlternateSetting;
    for (const auto& setting : m_firstInterface.settings)
        if (setting.alternateSetting == m_activeAlternateSetting) description.pipes = setting.pipes;
    return description;
}

// Run holds the same lock from its check until its transfer is in m_pending, so a transfer is
// either refused there or cancelled here. Cancelling only asks: the transfer still ends through
// OnTransferDone, and Run frees it.
void Device::MarkRemoved() {
    std::lock_guard lock(m_mutex);
    MarkGone();
    for (PendingTransfer* transfer : m_pending) libusb_cancel_transfer(transfer->transfer);
}

// Called on the driver's event thread. It only marks the transfer finished; the waiting Run reads
// the result and frees it.
void LIBUSB_CALL Device::OnTransferDone(libusb_transfer* transfer) {
    auto* self = static_cast<Device*>(transfer->user_data);
    std::lock_guard lock(self->m_mutex);
    for (PendingTransfer* waiting : self->m_pending)
        if (waiting->transfer == transfer) waiting->finished = true;
    self->m_transferDone.notify_all();
}

// Owns the transfer from here on and frees it on every path. The count in transferred is written
// only once the transfer was submitted, but then on failure too, so bytes moved before a time-out
// are reported.
UsbStatus Device::Run(libusb_transfer* transfer, std::uint32_t* transferred) {
    PendingTransfer waiting{transfer};
    // The fill calls passed null here, and OnTransferDone needs the device.
    transfer->user_data = this;
    std::unique_lock lock(m_mutex);
    if (IsGone()) {
        libusb_free_transfer(transfer);
        return kUsbDeviceGone;
    }
    // An aborted pipe refuses new transfers until DoSetPipeAborted clears it.
    if (std::find(m_abortedPipes.begin(), m_abortedPipes.end(), transfer->endpoint) !=
        m_abortedPipes.end()) {
        libusb_free_transfer(transfer);
        return kUsbAborted;
    }
    // Submitted under the lock, so that even an instant completion has to wait until the transfer
    // is in m_pending. Otherwise OnTransferDone would find nobody to mark, and the wait below
    // would not end.
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted < 0) {
        libusb_free_transfer(transfer);
        return StatusFromLibusbError(submitted);
    }
    m_pending.push_back(&waiting);
    // There is no time limit here, as libusb ends the transfer by its own time-out. Returning
    // sooner would leave libusb the caller's buffer and m_pending a pointer to this stack.
    m_transferDone.wait(lock, [&] { return waiting.finished; });
    m_pending.erase(std::find(m_pending.begin(), m_pending.end(), &waiting));
    // Only a removal and an abort cancel a transfer.
    const UsbStatus status = transfer->status == LIBUSB_TRANSFER_CANCELLED && !IsGone()
                                 ? kUsbAborted
                                 : StatusFromTransfer(transfer->status, IsGone());
    *transferred = static_cast<std::uint32_t>(std::max(transfer->actual_length, 0));
    libusb_free_transfer(transfer);
    return status;
}

// Claims the interface on first use, then selects the setting. The lock is held throughout, so two
// calls cannot claim the same interface twice.
UsbStatus Device::DoSetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting) {
    if (interfaceNumber > 0xFF || alternateSetting > 0xFF) return kUsbInvalidParameter;
    const int number = static_cast<int>(interfaceNumber);
    std::lock_guard lock(m_mutex);
    if (std::find(m_claimedInterfaces.begin(), m_claimedInterfaces.end(), number) ==
        m_claimedInterfaces.end()) {
        // Where libusb cannot detach a bound kernel driver by itself, detach it here.
        if (libusb_set_auto_detach_kernel_driver(m_handle, 1) != LIBUSB_SUCCESS &&
            libusb_kernel_driver_active(m_handle, number) == 1) {
            const int detached = libusb_detach_kernel_driver(m_handle, number);
            // Not found means that the driver went away since the check, so the claim can go
            // ahead.
            if (detached < 0 && detached != LIBUSB_ERROR_NOT_FOUND)
                return StatusFromLibusbError(detached);
        }
        const int claimed = libusb_claim_interface(m_handle, number);
        if (claimed < 0) return StatusFromLibusbError(claimed);
        // Noted before the setting is chosen, so the interface is released later even if that step
        // fails.
        m_claimedInterfaces.push_back(number);
        m_alternateSettings[number] = 0;
    }
    // A freshly claimed interface is in setting 0, and a setting already active needs no
    // request. Skipping it matters: libusb 1.0.26 unlocks a lock it never took when the device
    // vanishes during that request, and the handle's close then aborts the process.
    if (m_alternateSettings[number] == alternateSetting) {
        // Description reports only the first interface, so the settings of others leave its pipes
        // alone.
        if (number == m_firstInterface.interfaceNumber)
            m_activeAlternateSetting = static_cast<std::uint8_t>(alternateSetting);
        return kUsbSuccess;
    }
    if (IsGone()) return kUsbDeviceGone;
    const int set =
        libusb_set_interface_alt_setting(m_handle, number, static_cast<int>(alternateSetting));
    if (set < 0) return StatusFromLibusbError(set);
    // Recorded only after success; a refused request leaves the former setting and its pipes in
    // force.
    m_alternateSettings[number] = alternateSetting;
    if (number == m_firstInterface.interfaceNumber)
        m_activeAlternateSetting = static_cast<std::uint8_t>(alternateSetting);
    return kUsbSuccess;
}

// Goes through Run instead of libusb's blocking call, so that a removal can cancel it.
UsbStatus Device::ReadStringDescriptor(std::uint8_t index, std::uint16_t languageId,
                                       std::vector<std::uint8_t>& text) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) return kUsbOutOfMemory;
    // In a control transfer the 8 setup bytes come first and the answer follows in the same
    // buffer, 263 bytes in all.
    std::vector<std::uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + kMaxDescriptorLength);
    // The value holds the type in its high byte and the index in its low one: string 2 is asked
    // for as 0x0302.
    libusb_fill_control_setup(buffer.data(), kStandardDeviceToHost, LIBUSB_REQUEST_GET_DESCRIPTOR,
                              static_cast<std::uint16_t>((LIBUSB_DT_STRING << 8) | index),
                              languageId, kMaxDescriptorLength);
    libusb_fill_control_transfer(transfer, m_handle, buffer.data(), OnTransferDone, nullptr,
                                 kControlTimeoutMs);
    std::uint32_t received = 0;
    const UsbStatus status = Run(transfer, &received);
    if (status != kUsbSuccess) return status;
    const std::uint8_t* descriptor = buffer.data() + LIBUSB_CONTROL_SETUP_SIZE;
    received = std::min<std::uint32_t>(received, kMaxDescriptorLength);
    if (received < 2 || descriptor[1] != LIBUSB_DT_STRING) return kUsbOperationFailed;
    // The shorter of the two lengths counts: with 10 bytes received and a length byte of 8, the
    // text is the 6 bytes after the header.
    const std::uint32_t length = std::min<std::uint32_t>(received, descriptor[0]);
    if (length < 2) return kUsbOperationFailed;
    text.assign(descriptor + 2, descriptor + length);
    return kUsbSuccess;
}

UsbStatus Device::DoGetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                        std::uint32_t bufferSize, std::uint16_t languageId,
                                        std::uint32_t* bytesRead) {
    std::vector<std::uint8_t> text;
    if (languageId == 0) {
        // Descriptor 0 lists the languages the device speaks.
        languageId = kUsEnglish;
        // The low byte comes first, so 0x09 0x04 gives 0x0409. Only the first language listed is
        // used, and if the list cannot be read, US English stays.
        if (ReadStringDescriptor(0, 0, text) == kUsbSuccess && text.size() >= 2)
            languageId = static_cast<std::uint16_t>(text[0] | (text[1] << 8));
    }
    const UsbStatus status = ReadStringDescriptor(index, languageId, text);
    if (status != kUsbSuccess) return status;
    // A text longer than the buffer is cut without an error, and no terminator is added; bytesRead
    // tells how much was copied.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bufferSize, text.size()));
    if (count > 0) std::memcpy(buffer, text.data(), count);
    *bytesRead = count;
    return kUsbSuccess;
}

UsbStatus Device::DoGetDeviceInfo(UsbDeviceDescription* description) {
    *description = Description();
    return kUsbSuccess;
}

// Accepts only pipes of the first interface's active setting, so a pipe of another setting needs
// DoSetInterface first.
UsbStatus Device::DoTransfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                             std::uint32_t* transferred, const std::uint8_t* /*setupPacket*/,
                             std::uint32_t timeoutMs) {
    if (pipe == 0) return kUsbNotSupported;
    const UsbDeviceDescription description = Description();
    const auto found =
        std::find_if(description.pipes.begin(), description.pipes.end(),
                     [&](const UsbPipe& candidate) { return candidate.address == pipe; });
    // The top bit of the address gives the direction: 0x81 can only be read and 0x02 only written.
    if (found == description.pipes.end() || read != ((pipe & LIBUSB_ENDPOINT_IN) != 0))
        return kUsbInvalidParameter;
    if (found->type != UsbPipeType::Bulk && found->type != UsbPipeType::Interrupt)
        return kUsbNotSupported;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) return kUsbOutOfMemory;
    // libusb takes the length as an int; a larger request is shortened, and transferred shows how
    // much was moved.
    const int length = static_cast<int>(std::min<std::uint32_t>(bufferSize, INT_MAX));
    auto* bytes = static_cast<unsigned char*>(buffer);
    const auto endpoint = static_cast<unsigned char>(pipe);
    if (found->type == UsbPipeType::Bulk)
        libusb_fill_bulk_transfer(transfer, m_handle, endpoint, bytes, length, OnTransferDone,
                                  nullptr, timeoutMs);
    else
        libusb_fill_interrupt_transfer(transfer, m_handle, endpoint, bytes, length, OnTransferDone,
                                       nullptr, timeoutMs);
    return Run(transfer, transferred);
}

// Pipe 0 is allowed here and stops string reads, whose control transfers use endpoint 0.
UsbStatus Device::DoSetPipeAborted(std::uint32_t pipe, bool aborted) {
    if (pipe > 0xFF) return kUsbInvalidParameter;
    const auto endpoint = static_cast<unsigned char>(pipe);
    std::lock_guard lock(m_mutex);
    // Removed first in both cases, so repeated aborts leave one entry and a single reset lifts
    // them.
    m_abortedPipes.erase(std::remove(m_abortedPipes.begin(), m_abortedPipes.end(), endpoint),
                         m_abortedPipes.end());
    if (!aborted) return kUsbSuccess;
    // Entered under the same lock as the cancelling, so no new transfer can slip in between.
    m_abortedPipes.push_back(endpoint);
    for (PendingTransfer* waiting : m_pending)
        if (waiting->transfer->endpoint == endpoint) libusb_cancel_transfer(waiting->transfer);
    return kUsbSuccess;
}

// Leaves m_abortedPipes alone: an aborted pipe stays aborted after its halt is cleared.
UsbStatus Device::DoClearHalt(std::uint32_t pipe) {
    if (pipe == 0 || pipe > 0xFF) return kUsbInvalidParameter;
    return StatusFromLibusbError(libusb_clear_halt(m_handle, static_cast<unsigned char>(pipe)));
}

// Must run once, with no call in progress, as it uses the handle and the claimed list without the
// lock. The interfaces are released while the handle is still open.
void Device::ReleaseResources() {
    for (const int number : m_claimedInterfaces) libusb_release_interface(m_handle, number);
    m_claimedInterfaces.clear();
    libusb_close(m_handle);
    libusb_unref_device(m_device);
    // Reporting comes last, because Shutdown may then end the context and the driver may be freed;
    // m_driver is cleared beforehand so that it does not point at a freed driver.
    Driver* owner = m_driver;
    m_driver = nullptr;
    owner->DeviceReleased();
}

}  // namespace LibusbBackend
