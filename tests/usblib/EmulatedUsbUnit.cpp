/*
 * Plays the device side of usbdevfs in memory. A submitted URB is either finished at once and put
 * in m_completed, or, if it is a bulk read without data, held in m_pendingReads until queued data,
 * a discard or a failure finishes it; Reap then hands finished URBs back in the order they
 * finished. An URB in either list carries one reference, which moves with it and is dropped by
 * Reap or the destructor. Tests and umockdev's thread share this state under m_mutex.
 */
#include "EmulatedUsbUnit.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "protocol/UnitProtocol.h"

namespace {
using UnitProtocol::kReadPipe;
using UnitProtocol::kWritePipe;
constexpr std::size_t kSetupSize = 8;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kStringDescriptor = 3;

// Writes two digits for each byte, so 9 becomes "09": without the leading zero the bytes of the
// record could not be told apart. The buffer holds two digits and the terminator.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// A view into the ioctl data's own memory, valid only while a reference to that data is held.
usbdevfs_urb* Urb(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }
}  // namespace

// The number is padded to three digits in the node but not in the sysfs path: 2 gives
// /dev/bus/usb/001/002 and 1-2. It must have at most three digits, since the padding length is an
// unsigned 3 minus the digit count.
EmulatedUsbUnit::EmulatedUsbUnit(const EmulatedUnitSpec& unitSpec, int number)
    : m_spec(unitSpec),
      m_deviceNumber(number),
      m_deviceNode("/dev/bus/usb/001/" + std::string(3 - std::to_string(number).size(), '0') +
                   std::to_string(number)),
      m_sysfsPath("/sys/devices/usb1/1-" + std::to_string(number)),
      m_handler(umockdev_ioctl_base_new()) {
    // The signal carries a plain pointer to this unit, so the unit must outlive the requests
    // umockdev may still pass to it.
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
}

EmulatedUsbUnit::~EmulatedUsbUnit() {
    // URBs that no client reaped still hold their reference here.
    for (UMockdevIoctlData* urb : m_pendingReads) g_object_unref(urb);
    for (UMockdevIoctlData* urb : m_completed) g_object_unref(urb);
    g_object_unref(m_handler);
}

std::string EmulatedUsbUnit::DeviceRecord() const {
    // USB stores 16-bit fields low byte first: a packet size of 64 becomes 0x40, 0x00, and 512
    // becomes 0x00, 0x02.
    const std::uint8_t packetLow = m_spec.maxPacketSize & 0xFF;
    const std::uint8_t packetHigh = m_spec.maxPacketSize >> 8;
    // The configuration's total length of 32 is 9 + 9 + 7 + 7 and must follow any change to the
    // descriptors after it. The string indices in the device descriptor are 0, so the name is not
    // announced there; a host has to ask for its index.
    const std::vector<std::uint8_t> descriptors = {
        // device: USB 2.0, vendor-specific, one configuration
        18, 1, 0x00, 0x02, 0, 0, 0, 64, static_cast<std::uint8_t>(m_spec.vendorId & 0xFF),
        static_cast<std::uint8_t>(m_spec.vendorId >> 8),
        static_cast<std::uint8_t>(m_spec.productId & 0xFF),
        static_cast<std::uint8_t>(m_spec.productId >> 8), 0x00, 0x01, 0, 0, 0, 1,
        // configuration 1 with one interface of two bulk endpoints (32 bytes in all)
        9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0xFF, 0, 0, 0, 7, 5, kReadPipe, 2, packetLow,
        packetHigh, 0, 7, 5, kWritePipe, 2, packetLow, packetHigh, 0};
    const std::string number = std::to_string(m_deviceNumber);
    // The record wants paths without their /sys and /dev/ prefixes, so unit 2 gives "P:
    // /devices/usb1/1-2" and "N: bus/usb/001/002". In the A: lines the doubled backslash writes
    // the two characters \n, umockdev's escape for the newline that ends a sysfs value; the real
    // newline after it ends the record line.
    return "P: " + m_sysfsPath.substr(4) + "\n" + "N: " + m_deviceNode.substr(5) + "\n" +
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_device\n"
           "E: DEVNAME=" +
           m_deviceNode + "\n" +
           "E: BUSNUM=001\n"
           "E: DEVNUM=" +
           m_deviceNode.substr(m_deviceNode.size() - 3) + "\n" +
           "A: busnum=1\\n\n"
           "A: devnum=" +
           number + "\\n\n" +
           "A: bConfigurationValue=1\\n\n"
           "A: speed=480\\n\n"
           "H: descriptors=" +
           Hex(descriptors) + "\n";
}

// Each call adds a block of its own, and one read never joins two blocks. An empty string
// completes one read with zero bytes.
void EmulatedUsbUnit::QueueData(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    m_readQueue.push_back(bytes);
    // Waiting reads are served oldest first until the queue or the list of reads runs out. With
    // 64-byte packets and buffers, 100 bytes fill two waiting reads with 64 and 36 bytes.
    while (!m_pendingReads.empty() && DeliverQueuedData(m_pendingReads.front())) {
        m_completed.push_back(m_pendingReads.front());
        m_pendingReads.erase(m_pendingReads.begin());
    }
}

std::string EmulatedUsbUnit::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

// The client learns of the failure when it next reaps. The pointers change lists together with
// their references, so no count is touched.
void EmulatedUsbUnit::FailPendingReads(int status) {
    for (UMockdevIoctlData* urb : m_pendingReads) {
        Urb(urb)->status = status;
        Urb(urb)->actual_length = 0;
        m_completed.push_back(urb);
    }
    m_pendingReads.clear();
}

// There is no way back: a replugged unit needs a new object. URBs that had finished before can
// still be reaped with their own results.
void EmulatedUsbUnit::MarkGone() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
    FailPendingReads(-ENODEV);
}

// Queued data is kept through the halt and goes to reads submitted after it has been cleared.
void EmulatedUsbUnit::HaltReadEndpoint(bool clearable) {
    std::lock_guard lock(m_mutex);
    m_readHalted = true;
    m_haltClearable = clearable;
    FailPendingReads(-EPIPE);
}

bool EmulatedUsbUnit::WaitForPendingRead(int limitMs) const {
    std::unique_lock lock(m_mutex);
    return m_readPending.wait_for(lock, std::chrono::milliseconds(limitMs),
                                  [this] { return !m_pendingReads.empty(); });
}

// Pass the size of Written() taken before the action under test; bytes that arrived before this
// call then count too, so none are missed.
bool EmulatedUsbUnit::WaitForWrittenBeyond(std::size_t length, int limitMs) const {
    std::unique_lock lock(m_mutex);
    return m_writtenGrew.wait_for(lock, std::chrono::milliseconds(limitMs),
                                  [&] { return m_written.size() > length; });
}

int EmulatedUsbUnit::DiscardedReads() const {
    std::lock_guard lock(m_mutex);
    return m_discardedReads;
}

std::size_t EmulatedUsbUnit::DeliveredBytes() const {
    std::lock_guard lock(m_mutex);
    return m_deliveredBytes;
}

int EmulatedUsbUnit::ClearHaltRequests() const {
    std::lock_guard lock(m_mutex);
    return m_clearHaltRequests;
}

bool EmulatedUsbUnit::DeliverQueuedData(UMockdevIoctlData* urb) {
    if (m_readQueue.empty()) return false;
    std::string& block = m_readQueue.front();
    usbdevfs_urb* request = Urb(urb);
    // One read gets at most one packet, even when its buffer is larger, and the rest of the block
    // stays at the front of the queue for the next read.
    const std::size_t count = std::min<std::size_t>(
        {block.size(), static_cast<std::size_t>(request->buffer_length), m_spec.maxPacketSize});
    std::memcpy(request->buffer, block.data(), count);
    request->actual_length = static_cast<int>(count);
    request->status = 0;
    m_deliveredBytes += count;
    block.erase(0, count);
    if (block.empty()) m_readQueue.pop_front();
    return true;
}

// Builds the length byte, the type byte and the text. Each Latin-1 character gets a zero byte
// after it, which makes it UTF-16 with the low byte first: "PBX" is 6 bytes of text and a length
// of 8. As the length is one byte, a name may have at most 126 characters. An unknown index
// returns an empty string, which Submit answers with a stall, while an empty name still gives a
// two-byte descriptor.
std::string EmulatedUsbUnit::StringDescriptor(std::uint8_t index) const {
    std::string text;
    if (index == 0) {
        text = std::string("\x09\x04", 2);  // US English only
    } else if (index == UnitProtocol::kNameDescriptorIndex) {
        for (const char c : m_spec.name) {
            text.push_back(c);
            text.push_back('\0');
        }
    } else {
        return {};
    }
    return std::string(1, static_cast<char>(text.size() + 2)) +
           static_cast<char>(kStringDescriptor) + text;
}

gboolean EmulatedUsbUnit::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    return static_cast<EmulatedUsbUnit*>(user)->HandleIoctl(client);
}

// Each path completes the client exactly once and returns TRUE, which tells umockdev that the
// request was handled here. A new case must do the same, or the client would be left waiting for
// its answer.
gboolean EmulatedUsbUnit::HandleIoctl(UMockdevIoctlClient* client) {
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* capabilities =
                umockdev_ioctl_data_resolve(argument, 0, sizeof(guint32), nullptr);
            *reinterpret_cast<guint32*>(capabilities->data) = USBDEVFS_CAP_BULK_CONTINUATION |
                                                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                              USBDEVFS_CAP_ZERO_PACKET;
            g_object_unref(capabilities);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_CLEAR_HALT: {
            // Only the read endpoint is ever halted.
            std::lock_guard lock(m_mutex);
            // The request is counted and answered with success even when the halt is not
            // clearable; the host finds out from the next read, which stalls again.
            if (!m_gone) {
                ++m_clearHaltRequests;
                if (m_haltClearable) m_readHalted = false;
            }
            umockdev_ioctl_client_complete(client, m_gone ? -1 : 0, m_gone ? ENODEV : 0);
            return TRUE;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_RESETEP: {
            std::lock_guard lock(m_mutex);
            umockdev_ioctl_client_complete(client, m_gone ? -1 : 0, m_gone ? ENODEV : 0);
            return TRUE;
        }
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
            return TRUE;
        case USBDEVFS_SUBMITURB:
            Submit(client, argument);
            return TRUE;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client, argument);
            return TRUE;
        case USBDEVFS_DISCARDURB:
            Discard(client, argument);
            return TRUE;
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
    }
}

void EmulatedUsbUnit::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    // The URB comes first, since it holds the buffer's length; the buffer must be resolved before
    // its bytes are touched.
    UMockdevIoctlData* urb =
        umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb* request = Urb(urb);
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urb, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(request->buffer_length), nullptr);
    g_object_unref(buffer);  // owned by the resolved urb as well
    std::lock_guard lock(m_mutex);
    // An URB that enters no list has nobody to release it later, so its reference is dropped
    // before returning.
    if (m_gone) {
        g_object_unref(urb);
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(request->buffer);
    request->status = 0;
    request->actual_length = 0;
    if (request->type == USBDEVFS_URB_TYPE_CONTROL &&
        request->buffer_length >= static_cast<int>(kSetupSize)) {
        // A control buffer begins with the 8-byte setup packet, whose fields are low byte first.
        // Asking for string 4 puts 4 and 3 in bytes 2 and 3, so value is 0x0304: type 3 above,
        // index 4 below.
        const std::uint16_t value = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
        const std::uint16_t length = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
        const std::string descriptor =
            bytes[0] == 0x80 && bytes[1] == kGetDescriptor && (value >> 8) == kStringDescriptor
                ? StringDescriptor(static_cast<std::uint8_t>(value & 0xFF))
                : std::string();
        if (descriptor.empty()) {
            request->status = -EPIPE;  // the device stalls what it does not know
        } else {
            // The answer is cut to what the host asked for and to the room behind the setup
            // packet. "PBX Later" makes 20 bytes, so a request for 255 gets 20. The setup bytes
            // are not part of actual_length.
            const std::size_t count = std::min<std::size_t>(
                {descriptor.size(), length,
                 static_cast<std::size_t>(request->buffer_length) - kSetupSize});
            std::memcpy(bytes + kSetupSize, descriptor.data(), count);
            request->actual_length = static_cast<int>(count);
        }
        // A stalled request is submitted successfully too; the error travels in its status and
        // shows when it is reaped.
        m_completed.push_back(urb);
    } else if (request->endpoint == kWritePipe) {
        m_written.append(reinterpret_cast<const char*>(bytes),
                         static_cast<std::size_t>(request->buffer_length));
        m_writtenGrew.notify_all();
        request->actual_length = request->buffer_length;
        m_completed.push_back(urb);
    } else if (request->endpoint == kReadPipe) {
        // The halt is tested before the queue, so a stalled read takes no data. A read is left
        // pending only when the queue is empty, which keeps later data in order.
        if (m_readHalted) {
            request->status = -EPIPE;
            m_completed.push_back(urb);
        } else if (DeliverQueuedData(urb))
            m_completed.push_back(urb);
        else {
            m_pendingReads.push_back(urb);
            m_readPending.notify_all();
        }
    } else {
        g_object_unref(urb);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbUnit::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    std::lock_guard lock(m_mutex);
    // Finished URBs are handed out before ENODEV is reported, so a client still receives the reads
    // that MarkGone ended. With none finished the answer is EAGAIN, for the blocking request as
    // well, because waiting here would hold up umockdev's thread.
    if (m_completed.empty()) {
        umockdev_ioctl_client_complete(client, -1, m_gone ? ENODEV : EAGAIN);
        return;
    }
    UMockdevIoctlData* urb = m_completed.front();
    m_completed.pop_front();
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(argument, 0, sizeof(gpointer), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    // The list's reference goes last, after the client has been answered.
    g_object_unref(slot);
    g_object_unref(urb);
}

void EmulatedUsbUnit::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    // The argument is the address of the client's URB. It serves only to identify the URB, so it
    // is compared with client_addr and not resolved.
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(argument->data));
    std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_pendingReads.begin(), m_pendingReads.end(),
                     [&](UMockdevIoctlData* urb) { return urb->client_addr == address; });
    // An URB that has already finished is no longer pending: the discard fails and its real result
    // stays in m_completed to be reaped.
    if (found == m_pendingReads.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The status Linux gives an unlinked URB. The discarded URB must still be reaped, so it moves
    // to m_completed; its length is still the 0 set by Submit.
    Urb(*found)->status = -ENOENT;
    m_completed.push_back(*found);
    m_pendingReads.erase(found);
    ++m_discardedReads;
    umockdev_ioctl_client_complete(client, 0, 0);
}
