/*
 * Translates libusb's two result families, call return codes and finished transfer states, into
 * the layer's own statuses through two stateless switches. Negative codes without a case get a
 * status computed from the code, while a transfer state without a case becomes an I/O error.
 */
#include "usblib/LibusbStatus.h"

namespace {
// libusb may add errors; each unknown one still gets a status of its own.
constexpr UsbStatus kUsbUnknownLibusbErrorBase = 0x20000100;
}  // namespace

UsbStatus StatusFromLibusbError(int error) {
    switch (error) {
        case LIBUSB_SUCCESS:
            return kUsbSuccess;
        case LIBUSB_ERROR_TIMEOUT:
            return kUsbTimeout;
        case LIBUSB_ERROR_NO_DEVICE:
            return kUsbDeviceGone;
        case LIBUSB_ERROR_NOT_FOUND:
            return kUsbDeviceNotFound;
        case LIBUSB_ERROR_IO:
            return kUsbIoError;
        case LIBUSB_ERROR_INVALID_PARAM:
            return kUsbInvalidParameter;
        case LIBUSB_ERROR_ACCESS:
            return kUsbAccessDenied;
        case LIBUSB_ERROR_BUSY:
            return kUsbBusy;
        case LIBUSB_ERROR_OVERFLOW:
            return kUsbOverflow;
        case LIBUSB_ERROR_PIPE:
            return kUsbStall;
        case LIBUSB_ERROR_INTERRUPTED:
            return kUsbInterrupted;
        case LIBUSB_ERROR_NO_MEM:
            return kUsbOutOfMemory;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return kUsbNotSupported;
        case LIBUSB_ERROR_OTHER:
            return kUsbOperationFailed;
        default:
            // Non-negative results count as success, since libusb calls may return a count.
            // Otherwise the low eight bits of the magnitude are added to the base: -20 gives
            // 0x20000100 + 0x14 = 0x20000114.
            return error < 0 ? kUsbUnknownLibusbErrorBase + static_cast<UsbStatus>(-error & 0xFF)
                             : kUsbSuccess;
    }
}

UsbStatus StatusFromTransfer(libusb_transfer_status status, bool removed) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return kUsbSuccess;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return kUsbTimeout;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return kUsbDeviceGone;
        case LIBUSB_TRANSFER_CANCELLED:
            // Cancellation looks the same to libusb after an abort or an unplug, so the flag
            // decides.
            return removed ? kUsbDeviceGone : kUsbInterrupted;
        case LIBUSB_TRANSFER_STALL:
            return kUsbStall;
        case LIBUSB_TRANSFER_OVERFLOW:
            return kUsbOverflow;
        case LIBUSB_TRANSFER_ERROR:
            return kUsbIoError;
    }
    // Reached for values outside the enum; without a default label, compilers can warn about a
    // newly added enumerator.
    return kUsbIoError;
}
