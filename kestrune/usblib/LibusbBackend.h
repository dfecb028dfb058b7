// The libusb backend's inner parts: a driver per UsbInit (a libusb context, its event thread
// and the layer's callback thread) and the devices it reports.
#pragma once

#include <libusb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "usblib/CallbackThread.h"
#include "usblib/MatchTable.h"
#include "usblib/UsbHandles.h"

namespace LibusbBackend {

// Drivers started from now on poll the device list even where libusb has hot-plug, as they
// must where it has none (tests use this to cover the polling).
void ForceDeviceListPolling(bool force);

class Driver;

// The alternate settings of a device's first interface, as its active configuration gives them.
struct FirstInterface {
    struct Setting {
        std::uint8_t alternateSetting;
        std::vector<UsbPipe> pipes;
    };
    std::uint8_t interfaceNumber = 0;
    std::vector<Setting> settings;
};

class Device final : public UsbDevice {
public:
    Device(Driver& owner, libusb_device* usbDevice, libusb_device_handle* openHandle,
           const UsbDeviceDescription& description, FirstInterface interfaceSettings);
    UsbDeviceDescription Description();
    // Marks the device gone and cancels its transfers; pending calls return kUsbDeviceGone.
    void MarkRemoved();

protected:
    UsbStatus DoSetInterface(std::uint32_t interfaceNumber,
                             std::uint32_t alternateSetting) override;
    UsbStatus DoGetStringDescriptor(std::uint8_t index, std::uint8_t* buffer,
                                    std::uint32_t bufferSize, std::uint16_t languageId,
                                    std::uint32_t* bytesRead) override;
    UsbStatus DoGetDeviceInfo(UsbDeviceDescription* description) override;
    UsbStatus DoTransfer(std::uint32_t pipe, bool read, void* buffer, std::uint32_t bufferSize,
                         std::uint32_t* transferred, const std::uint8_t* setupPacket,
                         std::uint32_t timeoutMs) override;
    UsbStatus DoSetPipeAborted(std::uint32_t pipe, bool aborted) override;
    UsbStatus DoClearHalt(std::uint32_t pipe) override;
    void ReleaseResources() override;

private:
    struct PendingTransfer {
        libusb_transfer* transfer;
        bool finished = false;
    };
    static void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer);

    // Submits the filled transfer and waits for it to finish, be timed out by libusb, or be
    // cancelled by a removal. Frees the transfer.
    UsbStatus Run(libusb_transfer* transfer, std::uint32_t* transferred);
    UsbStatus ReadStringDescriptor(std::uint8_t index, std::uint16_t languageId,
                                   std::vector<std::uint8_t>& text);

    Driver* m_driver;  // none once released
    libusb_device* const m_device;
    libusb_device_handle* const m_handle;
    const UsbDeviceDescription m_identity;
    const FirstInterface m_firstInterface;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_transferDone;
    std::vector<PendingTransfer*> m_pending;
    std::vector<int> m_claimedInterfaces;
    // Alternate setting of each claimed interface, as this handle last set it (0 when claimed).
    std::map<int, std::uint32_t> m_alternateSettings;
    std::uint8_t m_activeAlternateSetting = 0;
    std::vector<unsigned char> m_abortedPipes;
};

class Driver final : public UsbDriver {
public:
    Driver(const UsbMatchEntry* entries, std::uint32_t entryCount, const UsbEventTable& eventTable,
           std::uint32_t driverOptions)
        : m_matchTable(entries, entries + entryCount),
          m_events(eventTable),
          m_options(driverOptions) {}
    UsbStatus Start();
    void Shutdown() override;
    void DeviceReleased();

private:
    using DeviceReference = std::shared_ptr<libusb_device>;
    struct Known {
        DeviceReference reference;
        Device* device;  // none when declined, not openable, or no longer ours
        bool accepted;
    };

    static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device,
                                     libusb_hotplug_event event, void* user);
    static DeviceReference Reference(libusb_device* device);
    void RunEvents();
    void PollDeviceList();
    void HandleArrival(const DeviceReference& reference);
    void HandleRemoval(libusb_device* device);
    void LetGo(Device* device);

    const std::vector<UsbMatchEntry> m_matchTable;
    const UsbEventTable m_events;
    const std::uint32_t m_options;

    libusb_context* m_context = nullptr;
    bool m_hotplugRegistered = false;
    libusb_hotplug_callback_handle m_hotplugHandle{};
    std::atomic<bool> m_stopEvents{false};
    std::thread m_eventThread;
    CallbackThread m_callbackThread;
    std::map<libusb_device*, Known> m_known;  // matching devices seen; only on m_callbackThread

    std::mutex m_liveMutex;
    std::condition_variable m_allReleased;
    int m_liveDevices = 0;
};

}  // namespace LibusbBackend
