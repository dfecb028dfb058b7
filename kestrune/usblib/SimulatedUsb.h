// Virtual USB units for the simulated backend: made from code, plugged in and pulled out from
// any thread at any time, with scripted reads and a record of what was written to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "usblib/UsbLib.h"

class SimulatedUnit {
public:
    struct Config {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        // Text bytes of string descriptor 4 (UTF-16LE, no header); nullopt makes the read fail.
        std::optional<std::string> nameDescriptor;
        std::uint32_t maxPacketSize = 64;
        std::uint8_t interfaceNumber = 0;
        bool failSetInterface = false;  // selecting the interface fails: the unit is declined
        bool noDeviceInfo = false;      // the device description cannot be read
        // Not kUsbSuccess: drivers cannot open the unit and report it refused with this status.
        UsbStatus openFailure = kUsbSuccess;
    };

    // Builds a UTF-16LE descriptor from Latin-1 text, the way a unit reports its name.
    static std::string Utf16Name(std::string_view latin1);

    virtual ~SimulatedUnit() = default;
    virtual const Config& GetConfig() const = 0;

    // Read script, consumed in order by bulk reads on the read pipe. Data is delivered at most
    // one packet (maxPacketSize) per read. With nothing queued a read waits up to its time-out
    // for data and then returns kUsbTimeout, as a real device does; an abort of its pipe or a
    // pull-out ends the wait sooner.
    virtual void QueueData(std::string_view bytes) = 0;
    virtual void QueueStatus(UsbStatus status) = 0;  // the next read returns this status, at once
    // A source asked for a packet whenever the script is empty (for endless streams); it fills
    // at most `capacity` bytes and returns the count, or returns nullopt to fall back to waiting
    // (the wait then ends with queued data, a pull-out or the time-out). It runs under the unit's
    // lock, so it must not call the unit.
    using ReadSource =
        std::function<std::optional<std::uint32_t>(char* buffer, std::uint32_t capacity)>;
    virtual void SetReadSource(ReadSource source) = 0;
    // Reads waiting in the unit for data (writes: for the unit to accept) at this moment, so a
    // test can wait until a thread has blocked instead of sleeping. The waits are true once at
    // least `count` calls wait, false when `timeoutMs` passes first.
    virtual int PendingReads() const = 0;
    virtual bool WaitForPendingReads(int count, std::uint32_t timeoutMs) const = 0;
    virtual bool WaitForPendingWrites(int count, std::uint32_t timeoutMs) const = 0;

    // Called on the writer's thread with the bytes of every bulk write on the write pipe; it may
    // queue an answer. Installed before plug-in or while no write runs.
    using Responder = std::function<void(SimulatedUnit& unit, std::string_view written)>;
    virtual void SetResponder(Responder responder) = 0;
    // Writes stall (until their time-out, an abort of the pipe, or a pull-out) while this is set.
    virtual void SetRefuseWrites(bool refuse) = 0;
    virtual std::string Written() const = 0;  // every byte written so far, in order
    // Halts the read pipe: reads fail with kUsbStall until a clear-halt request, which ends the
    // halt only when `clearable`. ClearHaltRequests counts those requests on the read pipe.
    virtual void HaltReadPipe(bool clearable) = 0;
    virtual int ClearHaltRequests() const = 0;

    // A pulled-out unit can be plugged in again; it then arrives as a new device.
    virtual void PlugIn() = 0;
    virtual void PullOut() = 0;
    virtual bool IsPluggedIn() const = 0;
};

namespace SimulatedUsb {
// Units live until the last reference goes; a unit that is plugged in is also held by the layer.
std::shared_ptr<SimulatedUnit> CreateUnit(const SimulatedUnit::Config& config);
// Pulls out every unit and forgets them (between tests); starts succeed again.
void Reset();
// Not kUsbSuccess: every UsbInit on this backend fails with this status until Reset.
void FailStarts(UsbStatus status);
}  // namespace SimulatedUsb
