// Gets the text a unit sends, one block at a time, on the unit's reader thread (through
// System::OnReceive), with no lock held. The callee owns `text` and frees it. CloseSystem waits
// for the reader while it holds the registry's mutex, so the call must return at once, must not
// call the registry and must not wait for another thread (that thread may be closing the unit).
// In both programs the observer is the unit's session (session/UnitSession): it adds the block to
// its batch under the batch's short lock and, when the batch was resting, only posts (a window
// message; a wake-up of kestrune-term's main loop, which never blocks).
#pragma once

#include <string>

class SystemObserver {
public:
    virtual void OnSystemData(std::string* text) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~SystemObserver() = default;
};
