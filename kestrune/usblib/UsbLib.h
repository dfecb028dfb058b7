// The USB library layer: the calls the transport makes on USB units, whatever backend
// (libusb for real units, simulated units for tests and the demo) is selected.
// Every call returns a UsbStatus; 0 is success. Nothing throws.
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
// not be called from a callback, and a callback must not wait for it); devices that come later
// are reported on the layer's thread as they arrive.
UsbStatus UsbInit(UsbDriverHandle* driver, const UsbMatchEntry* matchTable,
                  std::uint32_t matchCount, const UsbEventTable* events, std::uint32_t options);
// No callback runs once this has returned (it waits for one that runs, so it must not be
// called from a callback). The driver's device handles then return kUsbDeviceGone.
void UsbUninit(UsbDriverHandle driver);

UsbStatus UsbSetInterface(UsbDeviceHandle device, std::uint32_t interfaceNumber,
                          std::uint32_t alternateSetting);
// Stores the descriptor's text bytes (without its 2-byte header) and their count, which never
// exceeds bufferSize.
UsbStatus UsbGetStringDescriptor(UsbDeviceHandle device, std::uint8_t index, std::uint8_t* buffer,
                                 std::uint32_t bufferSize, std::uint16_t languageId,
                                 std::uint32_t* bytesRead);
UsbStatus UsbGetDeviceInfo(UsbDeviceHandle device, UsbDeviceDescription* description);
// One bulk transfer on pipe (endpoint address); read selects the direction. timeoutMs 0 = no limit.
UsbStatus UsbTransfer(UsbDeviceHandle device, std::uint32_t pipe, bool read, std::uint32_t options,
                      void* buffer, std::uint32_t bufferSize, std::uint32_t* transferred,
                      const std::uint8_t* setupPacket, std::uint32_t timeoutMs);
// Ends the transfers pending on `pipe` at once with kUsbAborted, and every later one as well
// until UsbResumePipe: a transfer submitted just after the abort cannot slip through.
UsbStatus UsbAbortPipe(UsbDeviceHandle device, std::uint32_t pipe);
UsbStatus UsbResumePipe(UsbDeviceHandle device, std::uint32_t pipe);
// Clears a halt (stall) of the endpoint `pipe`.
UsbStatus UsbClearHalt(UsbDeviceHandle device, std::uint32_t pipe);

// An event stays signalled, waking every waiter, until UsbEventReset.
UsbStatus UsbEventCreate(UsbEventHandle* event);
// kUsbSuccess when signalled within the time-out, kUsbWaitTimeout otherwise; 0 s only looks.
UsbStatus UsbEventWait(UsbEventHandle event, std::uint32_t timeoutSeconds);
UsbStatus UsbEventSignal(UsbEventHandle event);
UsbStatus UsbEventReset(UsbEventHandle event);
void UsbEventClose(UsbEventHandle event);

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
// Process-wide: every driver reports refused devices here, on its callback thread. Set it before
// UsbInit; null stops the reports.
void UsbSetRefusalCallback(UsbRefusalCallback callback, void* userData);

// Why the last UsbInit of the process failed, in words (empty after a success).
std::string UsbInitFailureReason();
// A status in words, e.g. "access denied".
const char* UsbStatusText(UsbStatus status);
