// What the reader thread does with the status of one read, and the error count that decides
// when a unit that keeps failing is given up.
#pragma once

#include "usblib/UsbLib.h"

enum class ReadStatusAction {
    Deliver,    // the read succeeded: hand its bytes on (if there are any)
    Continue,   // nothing to hand on; read again
    ClearHalt,  // the pipe stalled for the first time: clear its halt, then read again
    EndReading  // the device has gone, or too many errors: the reader ends
};

class ReadErrorCounter {
public:
    static constexpr int kErrorLimit = 30;
    // The same error this many times in a row ends the reader: a pipe that fails at once on
    // every read (a halted endpoint) would otherwise be read hundreds of times a second.
    static constexpr int kRepeatLimit = 100;

    // Acts on one read's status and remembers it as the previous status. A run of the same
    // error counts once toward kErrorLimit; the count is never reset, not even by a success.
    ReadStatusAction Account(UsbStatus status);

    int ErrorCount() const { return m_errorCount; }

private:
    ReadStatusAction Classify(UsbStatus status);

    int m_errorCount = 0;
    int m_repeats = 0;  // reads in a row that returned m_previousStatus, an error
    bool m_haltCleared = false;
    UsbStatus m_previousStatus = kUsbSuccess;
};
