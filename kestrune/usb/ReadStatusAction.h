// What the reader thread does with the status of one read, and the error count that decides
// when a unit that keeps failing is given up.
#pragma once

#include "usblib/UsbLib.h"

enum class ReadStatusAction {
    Deliver,    // the read succeeded: hand its bytes on (also when there are none)
    Continue,   // nothing to hand on; read again
    EndReading  // the device has gone, or too many errors: the reader ends
};

class ReadErrorCounter {
public:
    static constexpr int kErrorLimit = 30;

    // Acts on one read's status and remembers it as the previous status. A run of the same
    // error counts once; the count is never reset, not even by a success.
    ReadStatusAction Account(UsbStatus status);

    int ErrorCount() const { return errorCount; }

private:
    int errorCount = 0;
    UsbStatus previousStatus = kUsbSuccess;
};
