/*
 * Holds the refusal callback and the last start failure's reason for the whole process, both
 * behind one mutex because backends and callers may reach them from different threads.
 */
#include "usblib/UsbReports.h"

#include <mutex>

#include "diagnostics/Log.h"

namespace {
std::mutex reportsMutex;
UsbRefusalCallback refusalCallback = nullptr;
void* refusalUserData = nullptr;
std::string initFailureReason;
}  // namespace

void UsbSetRefusalCallback(UsbRefusalCallback callback, void* userData) {
    std::lock_guard lock(reportsMutex);
    refusalCallback = callback;
    refusalUserData = userData;
}

void ReportRefusedDevice(const UsbRefusedDevice& device) {
    Diagnostics::Log(Diagnostics::LogCategory::Usb, "refused %04x:%04x on bus %03u device %03u: %s",
                     device.vendorId, device.productId, device.busNumber, device.deviceAddress,
                     UsbStatusText(device.status));
    // A device that went away while it was being opened needs no word to the user.
    if (device.status == kUsbDeviceGone) return;
    UsbRefusalCallback callback = nullptr;
    void* userData = nullptr;
    {
        // Copied together so that callback and user data match. The lock ends before the call, so
        // the callback may use this file's functions without deadlock; a report past this point
        // still uses the old pair after a replacement.
        std::lock_guard lock(reportsMutex);
        callback = refusalCallback;
        userData = refusalUserData;
    }
    if (callback != nullptr) callback(device, userData);
}

void SetInitFailureReason(std::string reason) {
    std::lock_guard lock(reportsMutex);
    initFailureReason = std::move(reason);
}

std::string UsbInitFailureReason() {
    std::lock_guard lock(reportsMutex);
    return initFailureReason;
}
