// libusb results as statuses of the layer: the ones the transport acts on, and a distinct
// status for every other error.
#include <gtest/gtest.h>

#include <set>

#include "usblib/LibusbStatus.h"

namespace {

TEST(LibusbStatus, ErrorsTheTransportActsOnMapToTheirStatuses) {
    struct Case {
        int error;
        UsbStatus status;
    };
    const Case cases[] = {{LIBUSB_SUCCESS, kUsbSuccess},
                          {LIBUSB_ERROR_TIMEOUT, kUsbTimeout},
                          {LIBUSB_ERROR_NO_DEVICE, kUsbDeviceGone},
                          {LIBUSB_ERROR_NOT_FOUND, kUsbDeviceNotFound}};
    for (const Case& c : cases) {
        // Names the libusb error in a failure message, since the cases share one check.
        SCOPED_TRACE(libusb_error_name(c.error));
        EXPECT_EQ(StatusFromLibusbError(c.error), c.status);
    }
}

// Checks that the statuses differ, not which ones they are, so a status may be renumbered without
// a change here. The last two codes, -50 and -51, are not libusb errors: even codes the mapping
// cannot know must stay apart.
TEST(LibusbStatus, EveryOtherErrorHasADistinctStatus) {
    const int errors[] = {LIBUSB_ERROR_IO,
                          LIBUSB_ERROR_INVALID_PARAM,
                          LIBUSB_ERROR_ACCESS,
                          LIBUSB_ERROR_BUSY,
                          LIBUSB_ERROR_OVERFLOW,
                          LIBUSB_ERROR_PIPE,
                          LIBUSB_ERROR_INTERRUPTED,
                          LIBUSB_ERROR_NO_MEM,
                          LIBUSB_ERROR_NOT_SUPPORTED,
                          LIBUSB_ERROR_OTHER,
                          -50,
                          -51};
    // An ordinary error mapped to one of these would be taken for a time-out, a removal or the
    // like. The last two are in the set although the test above expects them from no libusb error.
    const std::set<UsbStatus> actedOn = {kUsbSuccess,
                                         kUsbTimeout,
                                         kUsbDeviceGone,
                                         kUsbDeviceNotFound,
                                         kUsbDeviceNotResponding,
                                         kUsbDeviceNotConnected};
    std::set<UsbStatus> seen;
    for (const int error : errors) {
        SCOPED_TRACE(error);
        const UsbStatus status = StatusFromLibusbError(error);
        EXPECT_EQ(actedOn.count(status), 0u);
        // insert reports false for a status already in the set, so the later of two errors that
        // share one fails here.
        EXPECT_TRUE(seen.insert(status).second);
    }
}

// The removed flag is varied for the cancelled ending alone: a cancelled transfer means a gone
// device if the unit was removed and an interruption if it was not.
TEST(LibusbStatus, TransferEndingsMapToStatuses) {
    struct Case {
        libusb_transfer_status ending;
        bool removed;
        UsbStatus status;
    };
    const Case cases[] = {{LIBUSB_TRANSFER_COMPLETED, false, kUsbSuccess},
                          {LIBUSB_TRANSFER_TIMED_OUT, false, kUsbTimeout},
                          {LIBUSB_TRANSFER_NO_DEVICE, false, kUsbDeviceGone},
                          {LIBUSB_TRANSFER_CANCELLED, true, kUsbDeviceGone},
                          {LIBUSB_TRANSFER_CANCELLED, false, kUsbInterrupted},
                          {LIBUSB_TRANSFER_STALL, false, kUsbStall},
                          {LIBUSB_TRANSFER_OVERFLOW, false, kUsbOverflow},
                          {LIBUSB_TRANSFER_ERROR, false, kUsbIoError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ending " << c.ending << ", removed " << c.removed);
        EXPECT_EQ(StatusFromTransfer(c.ending, c.removed), c.status);
    }
}

}  // namespace
