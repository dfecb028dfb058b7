// The free functions of the layer: a driver starts on the selected backend; every later call
// goes to the backend that made the handle.
#include "usblib/UsbLib.h"

#include "usblib/BackendEntry.h"
#include "usblib/UsbHandles.h"
#include "usblib/UsbReports.h"

// Starts a driver through the selected backend and makes sure that a start which fails there
// leaves a reason in words.
UsbStatus UsbInit(UsbDriverHandle* driver, const UsbMatchEntry* matchTable,
                  std::uint32_t matchCount, const UsbEventTable* events, std::uint32_t options) {
    if (driver == nullptr) return kUsbInvalidParameter;
    *driver = nullptr;
    // A null table passes only with a count of 0.
    if (events == nullptr || (matchTable == nullptr && matchCount > 0)) return kUsbInvalidParameter;
    // Cleared before the start so that the emptiness test below sees what this backend stored, not
    // a reason left by an earlier start.
    SetInitFailureReason({});
    const UsbStatus status =
        SelectedInitFunction()(driver, matchTable, matchCount, events, options);
    // A backend may have stored a more exact reason, which is kept. Otherwise the status text
    // stands in: kUsbAccessDenied gives "permission denied".
    if (status != kUsbSuccess && UsbInitFailureReason().empty())
        SetInitFailureReason(UsbStatusText(status));
    return status;
}

void UsbUninit(UsbDriverHandle driver) {
    if (driver == nullptr) return;
    // Must come before the delete: a callback may still be running, and Shutdown waits for it. The
    // device objects are not freed with the driver, so handles a caller kept can still be used.
    driver->Shutdown();
    delete driver;
}

UsbStatus UsbSetInterface(UsbDeviceHandle device, std::uint32_t interfaceNumber,
                          std::uint32_t alternateSetting) {
    // The null test has to be here, because the call below dispatches through the device object
    // itself. The other device functions do the same and leave the remaining parameters to the
    // device.
    if (device == nullptr) return kUsbInvalidParameter;
    return device->SetInterface(interfaceNumber, alternateSetting);
}

UsbStatus UsbGetStringDescriptor(UsbDeviceHandle device, std::uint8_t index, std::uint8_t* buffer,
                                 std::uint32_t bufferSize, std::uint16_t languageId,
                                 std::uint32_t* bytesRead) {
    if (device == nullptr) return kUsbInvalidParameter;
    return device->GetStringDescriptor(index, buffer, bufferSize, languageId, bytesRead);
}

UsbStatus UsbGetDeviceInfo(UsbDeviceHandle device, UsbDeviceDescription* description) {
    if (device == nullptr) return kUsbInvalidParameter;
    return device->GetDeviceInfo(description);
}

UsbStatus UsbTransfer(UsbDeviceHandle device, std::uint32_t pipe, bool read,
                      std::uint32_t /*options*/, void* buffer, std::uint32_t bufferSize,
                      std::uint32_t* transferred, const std::uint8_t* setupPacket,
                      std::uint32_t timeoutMs) {
    if (device == nullptr) return kUsbInvalidParameter;
    return device->Transfer(pipe, read, buffer, bufferSize, transferred, setupPacket, timeoutMs);
}

UsbStatus UsbAbortPipe(UsbDeviceHandle device, std::uint32_t pipe) {
    if (device == nullptr) return kUsbInvalidParameter;
    // Abort sets a state on the pipe, and it lasts until UsbResumePipe passes false through the
    // same device call.
    return device->SetPipeAborted(pipe, true);
}

UsbStatus UsbResumePipe(UsbDeviceHandle device, std::uint32_t pipe) {
    if (device == nullptr) return kUsbInvalidParameter;
    return device->SetPipeAborted(pipe, false);
}

UsbStatus UsbClearHalt(UsbDeviceHandle device, std::uint32_t pipe) {
    if (device == nullptr) return kUsbInvalidParameter;
    return device->ClearHalt(pipe);
}
