/*
 * Turns a failure reason into a clause about the line; Failed, like any value outside the enum,
 * ends at the last return.
 */
#include "unit/SendFailureText.h"

std::string SendFailureText(SendFailure reason) {
    switch (reason) {
        case SendFailure::NotConnected:
            return "the unit is not connected";
        case SendFailure::TimedOut:
            return "the unit did not accept it in time";
        case SendFailure::Stalled:
            return "the unit refused it";
        case SendFailure::Failed:
            break;
    }
    return "the transfer failed";
}
