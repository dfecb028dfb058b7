// How opening a unit went, as the unit layer says it: a code, not words. Each program words it
// for its users (the desktop in ui/UsbProblemMessages, kestrune-term in term/Messages).
#pragma once

enum class OpenResult {
    Opened,         // its reader runs, or it is away and is read once it is back
    NotRegistered,  // no unit has this id; nothing changed
    NoThreadLeft,   // the system has no thread to spare for its reader; left closed
    Failed,         // its reader did not start for another reason; left closed
};
