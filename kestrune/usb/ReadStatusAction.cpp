/*
 * Turns the status of each read into the reader's next step; Account stores a status only after
 * Classify has compared it with the one before, which is how a repeat is told from a new error.
 */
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
    if (status == m_previousStatus) {
        return ++m_repeats >= kRepeatLimit ? ReadStatusAction::EndReading
                                           : ReadStatusAction::Continue;
    }
    // The first failure counts as 1, so the 100th in a row ends the reader; a success or timeout
    // in between starts a new run.
    m_repeats = 1;
    ++m_errorCount;
    if (m_errorCount >= kErrorLimit) return ReadStatusAction::EndReading;
    if (status == kUsbStall && !m_haltCleared) {
        m_haltCleared = true;
        return ReadStatusAction::ClearHalt;
    }
    return ReadStatusAction::Continue;
}

ReadStatusAction ReadErrorCounter::Account(UsbStatus status) {
    const ReadStatusAction action = Classify(status);
    m_previousStatus = status;
    return action;
}
