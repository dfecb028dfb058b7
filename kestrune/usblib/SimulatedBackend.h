// The simulated backend's inner parts: virtual units on one process-wide virtual bus, the
// device handles drivers get for them, and the drivers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "usblib/CallbackThread.h"
#include "usblib/MatchTable.h"
#include "usblib/SimulatedUsb.h"
#include "usblib/UsbHandles.h"

namespace SimulatedBackend {

class UnitImpl;
class Driver;

// What one driver holds for one plug-in of a unit; a replugged unit gets a new device.
class Device final : public UsbDevice {
public:
    Device(std::shared_ptr<UnitImpl> owningUnit, Driver* owner)
        : m_unit(std::move(owningUnit)), m_driver(owner) {}
    Driver* Owner() const { return m_driver; }
    // Marks the device gone and wakes its pending reads and writes. The caller still holds the
    // layer's reference.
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
    void ReleaseResources() override { m_unit.reset(); }

private:
    std::shared_ptr<UnitImpl> m_unit;
    Driver* const m_driver;

public:
    // Guarded by the unit's lock.
    bool readAborted = false;
    bool writeAborted = false;
};

class UnitImpl final : public SimulatedUnit, public std::enable_shared_from_this<UnitImpl> {
public:
    explicit UnitImpl(const Config& unitConfig)
        : m_config(unitConfig), m_deviceAddress(NextDeviceAddress()) {}

    const Config& GetConfig() const override { return m_config; }
    void QueueData(std::string_view bytes) override;
    void QueueStatus(UsbStatus status) override;
    void SetReadSource(ReadSource source) override;
    int PendingReads() const override;
    bool WaitForPendingReads(int count, std::uint32_t timeoutMs) const override;
    bool WaitForPendingWrites(int count, std::uint32_t timeoutMs) const override;
    void SetResponder(Responder responder) override;
    void SetRefuseWrites(bool refuse) override;
    void HaltReadPipe(bool clearable) override;
    int ClearHaltRequests() const override;
    std::string Written() const override;
    void PlugIn() override;
    void PullOut() override;
    bool IsPluggedIn() const override;

    UsbDeviceIdentity Identity() const;
    UsbDeviceDescription Description() const;
    UsbStatus Read(const Device& device, void* buffer, std::uint32_t bufferSize,
                   std::uint32_t* transferred, std::uint32_t timeoutMs);
    UsbStatus Write(const Device& device, const void* buffer, std::uint32_t bufferSize,
                    std::uint32_t* transferred, std::uint32_t timeoutMs);
    void ClearHalt(std::uint32_t pipe);
    // Runs `change` under the unit's lock, then wakes every waiting read and write.
    template <typename Change>
    void ChangeAndWake(Change change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    // Guarded by the bus's lock.
    bool plugged = false;
    std::vector<Device*> devices;

private:
    struct ScriptItem {
        UsbStatus status;
        std::string data;
        std::size_t offset;
    };

    static std::uint8_t NextDeviceAddress();

    const Config m_config;
    const std::uint8_t m_deviceAddress;  // on bus 1, as a hub numbers its devices
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Reads and writes blocked in a wait on `m_changed`; m_pendingChanged tells waiting tests of
    // every change.
    int m_pendingReads = 0;
    int m_pendingWrites = 0;
    mutable std::condition_variable m_pendingChanged;
    std::deque<ScriptItem> m_script;
    ReadSource m_readSource;
    Responder m_responder;
    bool m_refuseWrites = false;
    bool m_readHalted = false;
    bool m_haltClearable = false;
    int m_clearHaltRequests = 0;
    std::string m_written;
};

class Driver final : public UsbDriver {
public:
    Driver(const UsbMatchEntry* entries, std::uint32_t entryCount, const UsbEventTable& eventTable,
           std::uint32_t driverOptions)
        : m_matchTable(entries, entries + entryCount),
          m_events(eventTable),
          m_options(driverOptions) {}
    bool Start() { return m_thread.Start(); }
    // Returns once the units plugged in so far have been reported.
    void DrainArrivals() { m_thread.Drain(); }
    void Shutdown() override;

    bool Wants(const UnitImpl& unit) const { return MatchesAny(m_matchTable, unit.Identity()); }
    void ReportArrival(Device* device, const UsbDeviceDescription& description);
    void ReportRemoval(Device* device);
    void ReportRefusal(const UsbRefusedDevice& refused);

private:
    const std::vector<UsbMatchEntry> m_matchTable;
    const UsbEventTable m_events;
    const std::uint32_t m_options;
    CallbackThread m_thread;
    std::unordered_set<Device*> m_accepted;  // only touched on `m_thread`
};

// Every plugged-in unit and every running driver of the process.
class Bus {
public:
    static Bus& Instance();

    void PlugIn(const std::shared_ptr<UnitImpl>& unit);
    void PullOut(UnitImpl& unit);
    bool IsPluggedIn(const UnitImpl& unit) const;
    // Reports every plugged-in unit the driver wants, in plug-in order.
    void AddDriver(Driver* driver);
    // Marks the driver's devices gone and hands them back so that the caller lets go of them
    // once the driver's callbacks have stopped.
    std::vector<Device*> RemoveDriver(Driver* driver);
    void PullOutAll();

private:
    Device* Connect(const std::shared_ptr<UnitImpl>& unit, Driver* driver);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<UnitImpl>> m_units;  // plugged in, oldest first
    std::vector<Driver*> m_drivers;
};

}  // namespace SimulatedBackend
