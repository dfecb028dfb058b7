#include "usb/ReadStatusAction.h"

namespace {

bool MeansDeviceLost(UsbStatus status) {
    return status == kUsbDeviceNotFound || status == kUsbDeviceGone ||
           status == kUsbDeviceNotResponding || status == kUsbDeviceNotConnected;
}

ReadStatusAction Classify(UsbStatus status, UsbStatus previousStatus, int& errorCount) {
    if (status == kUsbSuccess) return ReadStatusAction::Deliver;
    if (status == kUsbTimeout) return ReadStatusAction::Continue;
    if (MeansDeviceLost(status)) return ReadStatusAction::EndReading;
    if (status == previousStatus) return ReadStatusAction::Continue;
    ++errorCount;
    return errorCount >= ReadErrorCounter::kErrorLimit ? ReadStatusAction::EndReading
                                                       : ReadStatusAction::Continue;
}

}  // namespace

ReadStatusAction ReadErrorCounter::Account(UsbStatus status) {
    const ReadStatusAction action = Classify(status, previousStatus, errorCount);
    previousStatus = status;
    return action;
}
