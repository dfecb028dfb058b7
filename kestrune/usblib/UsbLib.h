// The USB library layer: the calls the transport makes on USB units, whatever backend (libusb for
// real units, simulated units for tests and the demo) is selected. Every call returns a UsbStatus;
// 0 is success. Nothing throws. Every call may be made from any thread. Each call below says how
// long it may block and which statuses it returns; a null handle or a missing out-parameter is
// kUsbInvalidParameter, and a call on a device that has gone (pulled out, or its driver stopped) is
// kUsbDeviceGone. libusb: a device call may also wait for a UsbSetInterface in progress on the same
// device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using UsbStatus = std::uint32_t;

// Statuses the transport acts on. Every other failure gets a code of its own
// (kUsbErrorFirst and up) so that runs of one error can be told from changes of error.
inline constexpr UsbStatus kUsbSuccess = 0x00000000;
inline constexpr UsbStatus kUsbTimeout = 0x20000015;
inline constexpr UsbStatus kUsbDeviceNotFound = 0x2000000F;
inline constexpr UsbStatus kUsbDeviceGone = 0xC0007000;
inline constexpr UsbStatus kUsbDeviceNotResponding = 0xC0000005;
inline constexpr UsbStatus kUsbDeviceNotConnected = 0xC000009D;
inline constexpr UsbStatus kUsbErrorFirst = 0x20000001;  // generic errors
inline constexpr UsbStatus kUsbInvalidParameter = 0x20000001;
inline constexpr UsbStatus kUsbInsufficientResources = 0x20000002;
inline constexpr UsbStatus kUsbOperationFailed = 0x20000003;
inline constexpr UsbStatus kUsbWaitTimeout = 0x20000004;  // event wait expired
inline constexpr UsbStatus kUsbStall = 0x20000005;
inline constexpr UsbStatus kUsbOverflow = 0x20000006;
inline constexpr UsbStatus kUsbIoError = 0x20000007;
inline constexpr UsbStatus kUsbAccessDenied = 0x20000008;
inline constexpr UsbStatus kUsbBusy = 0x20000009;
inline constexpr UsbStatus kUsbNotSupported = 0x2000000A;
inline constexpr UsbStatus kUsbInterrupted = 0x2000000B;
inline constexpr UsbStatus kUsbOutOfMemory = 0x2000000C;
inline constexpr UsbStatus kUsbNotStarted = 0x2000000D;
inline constexpr UsbStatus kUsbAborted = 0x2000000E;  // the pipe was aborted (UsbAbortPipe)

// Opaque handles. A device handle stays valid after its device is pulled out: every call
// with it then returns kUsbDeviceGone, and the layer frees it when no call uses it any more.
struct UsbDevice;
struct UsbDriver;
struct UsbEvent;
struct UsbMutex;
using UsbDeviceHandle = UsbDevice*;
using UsbDriverHandle = UsbDriver*;
using UsbEventHandle = UsbEvent*;
using UsbMutexHandle = UsbMutex*;

// A device the caller wants to hear about; 0 in a class, subclass or protocol field means any.
struct UsbMatchEntry {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint8_t deviceClass;
    std::uint8_t deviceSubClass;
    std::uint8_t interfaceClass;
    std::uint8_t interfaceSubClass;
    std::uint8_t interfaceProtocol;
};

enum class UsbPipeType : std::uint8_t { Control, Isochronous, Bulk, Interrupt };

struct UsbPipe {
    std::uint8_t address;  // endpoint address, bit 7 set for device-to-host
    UsbPipeType type;
    std::uint32_t maxPacketSize;
};

// The active alternate setting of the device's first active interface.
struct UsbDeviceDescription {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::vector<UsbPipe> pipes;  // endpoints of that setting, in descriptor order
    std::uint8_t busNumber = 0;  // where the device sits, as lsusb shows it
    std::uint8_t deviceAddress = 0;
};

// Called on the layer's own thread, for devices present at start and those that come later.
// Returning false declines the device: no detach is reported for it.
using UsbAttachCallback = bool (*)(UsbDeviceHandle device, const UsbDeviceDescription* description,
                                   void* userData);
using UsbDetachCallback = void (*)(UsbDeviceHandle device, void* userData);
using UsbPowerChangeCallback = void (*)(UsbDeviceHandle device, std::uint32_t powerState,
                                        void* userData);

struct UsbEventTable {
    UsbAttachCallback attach;
    UsbDetachCallback detach;
    UsbPowerChangeCallback powerChange;  // not called by any backend; may be null
    void* userData;
};

inline constexpr std::uint32_t kUsbAcceptControl = 1;  // honour the attach callback's result
inline constexpr std::uint32_t kUsbNoTimeLimit = 0;

// Blocks until the attach callbacks of the devices present at the call have returned (so it must
// not be called from a callback, and a callback must not wait for it); devices that come later are
// reported on the layer's thread as they arrive. No time limit of its own: it lasts as long as
// those callbacks. Callbacks run one at a time, in the order the devices came and went. Without
// kUsbAcceptControl every device is taken whatever the attach callback returns.
// kUsbInvalidParameter: `driver` or `events` is null, or `matchTable` is null with entries. A
// failed start leaves `*driver` null and says why in UsbInitFailureReason. Simulated: the status
// FailStarts set, kUsbOutOfMemory, kUsbInsufficientResources (no thread). libusb: libusb's own
// start failure (kUsbAccessDenied, kUsbDeviceNotFound, kUsbOperationFailed, ...), kUsbOutOfMemory,
// kUsbInsufficientResources (no thread).
UsbStatus UsbInit(UsbDriverHandle* driver, const UsbMatchEntry* matchTable,
                  std::uint32_t matchCount, const UsbEventTable* events, std::uint32_t options);
// No callback runs once this has returned (it waits for one that runs, so it must not be called
// from a callback). The driver's device handles then return kUsbDeviceGone: pending transfers end
// at once with it. libusb also waits until no call is in progress on any of its devices, which is
// at most a control request's time-out (UsbSetInterface, UsbClearHalt). A null driver is ignored.
void UsbUninit(UsbDriverHandle driver);

// Claims the interface (libusb: detaching a kernel driver bound to it) and selects the alternate
// setting. Simulated: never blocks; kUsbInvalidParameter for another interface or a setting other
// than 0, kUsbOperationFailed for a unit made to fail it. libusb: a request to the device only when
// the setting changes, bounded by the kernel's control time-out (5 s); kUsbInvalidParameter for a
// number above 255, kUsbBusy (another program or driver holds the interface), kUsbAccessDenied,
// kUsbDeviceNotFound (no such interface), kUsbDeviceGone, or libusb's other errors.
UsbStatus UsbSetInterface(UsbDeviceHandle device, std::uint32_t interfaceNumber,
                          std::uint32_t alternateSetting);
// Stores the descriptor's text bytes (without its 2-byte header) and their count, which never
// exceeds bufferSize; the count is set to 0 first, once the parameters are there. Simulated: never
// blocks; kUsbStall for an index other than the name's (4), kUsbOperationFailed for a unit without
// a name. libusb: one control request of at most 1 s, two when `languageId` is 0 (the device's
// first language is asked first); kUsbTimeout, kUsbStall (no such string), kUsbOperationFailed (the
// answer is no string descriptor), kUsbOutOfMemory, kUsbIoError, kUsbOverflow, kUsbDeviceGone.
UsbStatus UsbGetStringDescriptor(UsbDeviceHandle device, std::uint8_t index, std::uint8_t* buffer,
                                 std::uint32_t bufferSize, std::uint16_t languageId,
                                 std::uint32_t* bytesRead);
// From what the layer holds, without asking the device: never blocks. Simulated:
// kUsbOperationFailed for a unit made to have no description. Otherwise kUsbSuccess, or
// kUsbDeviceGone.
UsbStatus UsbGetDeviceInfo(UsbDeviceHandle device, UsbDeviceDescription* description);
// One bulk transfer on pipe (endpoint address); read selects the direction. timeoutMs 0 = no limit.
// `options` and `setupPacket` are not used. `*transferred` is set to 0 first, once the parameters
// are there, then to the bytes that moved, also when the call fails; a read never stores more than
// bufferSize bytes (simulated: nor more than one packet), and may succeed with 0. Blocks until the
// transfer is done, at most `timeoutMs`, and ends at once with kUsbDeviceGone when the device goes
// and with kUsbAborted when its pipe is aborted. A read and a write on the two pipes of one device
// may run at the same time. kUsbTimeout: the time-out passed first. kUsbInvalidParameter: a pipe
// the device does not have, or the wrong direction for it. kUsbNotSupported: pipe 0 (libusb: a
// control or isochronous pipe too). Simulated: a read returns the statuses queued for it and
// kUsbStall while its pipe is halted; a write takes every byte at once unless the unit refuses
// writes, and runs the unit's responder on the caller's thread before it returns. libusb:
// kUsbStall, kUsbOverflow, kUsbIoError, kUsbOutOfMemory, or libusb's error for a transfer it could
// not submit.
UsbStatus UsbTransfer(UsbDeviceHandle device, std::uint32_t pipe, bool read, std::uint32_t options,
                      void* buffer, std::uint32_t bufferSize, std::uint32_t* transferred,
                      const std::uint8_t* setupPacket, std::uint32_t timeoutMs);
// Ends the transfers pending on `pipe` at once with kUsbAborted, and every later one as well until
// UsbResumePipe: a transfer submitted just after the abort cannot slip through. Neither call waits
// for the ended transfers to return. kUsbInvalidParameter for a pipe the simulated unit does not
// have (libusb: above 255); kUsbDeviceGone when the device has gone, whose transfers end by
// themselves.
UsbStatus UsbAbortPipe(UsbDeviceHandle device, std::uint32_t pipe);
UsbStatus UsbResumePipe(UsbDeviceHandle device, std::uint32_t pipe);
// Clears a halt (stall) of the endpoint `pipe`. Simulated: never blocks, always kUsbSuccess on a
// present device (it ends a halt made clearable). libusb: one request to the device, bounded by the
// kernel's control time-out (5 s), with libusb's error when it fails. kUsbInvalidParameter for pipe
// 0 (libusb: or above 255).
UsbStatus UsbClearHalt(UsbDeviceHandle device, std::uint32_t pipe);

// An event stays signalled, waking every waiter, until UsbEventReset. Created unsignalled;
// kUsbOutOfMemory or kUsbInsufficientResources when it cannot be, `*event` then null.
UsbStatus UsbEventCreate(UsbEventHandle* event);
// Blocks at most `timeoutSeconds` (on the monotonic clock where the threads library has it).
// kUsbSuccess when signalled within the time-out (at once when it already is), kUsbWaitTimeout
// otherwise; 0 s only looks. kUsbOperationFailed when the wait itself cannot be made.
UsbStatus UsbEventWait(UsbEventHandle event, std::uint32_t timeoutSeconds);
// Neither blocks; kUsbSuccess on an event.
UsbStatus UsbEventSignal(UsbEventHandle event);
UsbStatus UsbEventReset(UsbEventHandle event);
// Not while a wait runs on it; null is ignored.
void UsbEventClose(UsbEventHandle event);

// Not recursive: the thread holding it must not lock it again. Create: kUsbOutOfMemory or
// kUsbInsufficientResources when it cannot be, `*mutex` then null. Lock blocks until the mutex is
// free; the others never block. Null is ignored.
UsbStatus UsbMutexCreate(UsbMutexHandle* mutex);
void UsbMutexLock(UsbMutexHandle mutex);
void UsbMutexUnlock(UsbMutexHandle mutex);
void UsbMutexClose(UsbMutexHandle mutex);

// A matching device the layer found but could not open, so never reported to the attach callback.
struct UsbRefusedDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t busNumber = 0;
    std::uint8_t deviceAddress = 0;
    UsbStatus status = kUsbSuccess;  // why (kUsbAccessDenied: no permission on its node)
};
using UsbRefusalCallback = void (*)(const UsbRefusedDevice& device, void* userData);
// Process-wide: every driver reports refused devices here, on its callback thread, except those
// that went away while being opened. Set it before UsbInit; null stops the reports. The callback
// must return at once: the driver's next arrival waits for it.
void UsbSetRefusalCallback(UsbRefusalCallback callback, void* userData);

// Why the last UsbInit of the process failed, in words (empty after a success).
std::string UsbInitFailureReason();
// A status in words, e.g. "permission denied"; "unknown error" for a status the layer does not
// name.
const char* UsbStatusText(UsbStatus status);
