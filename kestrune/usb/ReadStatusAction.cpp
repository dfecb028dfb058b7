#include "usb/ReadStatusAction.h"

namespace {

bool MeansDeviceLost(UsbStatus status) {
    return status == kUsbDeviceNotFound || status == kUsbDeviceGone ||
           status == kUsbDeviceNotResponding || status == kUsbDeviceNotConnected;
}

}  // namespace

ReadStatusAction ReadErrorCounter::Classify(UsbStatus status) {
    if (status == kUsbSuccess) return ReadStatusAction::Deliver;
    // An aborted read belongs to a stop request, which the reader sees next.
    if (status == kUsbTimeout || status == kUsbAborted) return ReadStatusAction::Continue;
    if (MeansDeviceLost(status)) return ReadStatusAction::EndReading;
    if (status == previousStatus) {
        return ++repeats >= kRepeatLimit ? ReadStatusAction::EndReading
                                         : ReadStatusAction::Continue;
    }
    repeats = 1;
    ++errorCount;
    if (errorCount >= kErrorLimit) return ReadStatusAction::EndReading;
    if (status == kUsbStall && !haltCleared) {
        haltCleared = true;
        return ReadStatusAction::ClearHalt;
    }
    return ReadStatusAction::Continue;
}

ReadStatusAction ReadErrorCounter::Account(UsbStatus status) {
    const ReadStatusAction action = Classify(status);
    previousStatus = status;
    return action;
}
