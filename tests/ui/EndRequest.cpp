/*
 * Delivers the request by raising SIGINT or SIGTERM inside the running program itself.
 */
#include "EndRequest.h"

#include <csignal>

bool SendEndRequest(EndRequest request, std::string& why) {
    if (std::raise(request == EndRequest::Interrupt ? SIGINT : SIGTERM) != 0) {
        why = "raise failed";
        return false;
    }
    return true;
}
