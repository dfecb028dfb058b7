/*
 * Writes messages to standard error under the program's name and flushes each one, and words a
 * failed open as a sentence.
 */
#include "term/Messages.h"

#include <cstdio>

#include "usb/UsbProblemText.h"

void PrintMessage(const std::string& message) { PrintMessage("", message); }

void PrintMessage(const char* before, const std::string& message) {
    std::fprintf(stderr, "%skestrune-term: %s\n", before, message.c_str());
    std::fflush(stderr);
}

std::string UnitNotOpenedText(const std::string& name, OpenResult result) {
    // The words these reasons have always had, the USB library's.
    const char* reason = "operation failed";
    // A result other than these two keeps the general wording set above.
    if (result == OpenResult::NotRegistered) reason = "not found";
    if (result == OpenResult::NoThreadLeft) reason = "insufficient resources";
    return "Unit \"" + PrintableUnitName(name) + "\" cannot be opened: " + reason + ".";
}
