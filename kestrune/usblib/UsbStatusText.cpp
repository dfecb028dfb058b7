/*
 * Maps a status to fixed English words, used for the log and as the fallback reason of a failed
 * start; the results are string literals, so they stay valid for the whole run and must not be
 * freed.
 */
#include "usblib/UsbLib.h"

const char* UsbStatusText(UsbStatus status) {
    switch (status) {
        case kUsbSuccess:
            return "success";
        case kUsbTimeout:
            return "timed out";
        case kUsbDeviceNotFound:
            return "not found";
        case kUsbDeviceGone:
            return "device gone";
        case kUsbDeviceNotResponding:
            return "device not responding";
        case kUsbDeviceNotConnected:
            return "device not connected";
        // kUsbErrorFirst has this same value, so a case of its own would be a duplicate label and
        // not compile.
        case kUsbInvalidParameter:
            return "invalid parameter";
        case kUsbInsufficientResources:
            return "insufficient resources";
        case kUsbOperationFailed:
            return "operation failed";
        case kUsbWaitTimeout:
            return "wait timed out";
        case kUsbStall:
            return "endpoint stalled";
        case kUsbOverflow:
            return "overflow";
        case kUsbIoError:
            return "input/output error";
        case kUsbAccessDenied:
            return "permission denied";
        case kUsbBusy:
            return "busy (another program or driver holds it)";
        case kUsbNotSupported:
            return "not supported";
        case kUsbInterrupted:
            return "interrupted";
        case kUsbOutOfMemory:
            return "out of memory";
        case kUsbNotStarted:
            return "not started";
        // Catches a status without a case, so the result is never null and can go straight into a
        // %s format or a std::string.
        default:
            return "unknown error";
    }
}
