// Gets the text a unit sends, one block at a time, on the unit's reader thread (through
// System::OnReceive), with no lock held. The callee owns `text` and frees it. CloseSystem waits
// for the reader while it holds the registry's mutex, so the call must return at once, must not
// call the registry and must not wait for another thread (that thread may be closing the unit).
// The desktop terminal posts a window message; kestrune-term's observers (UnitEvents, and
// ServeEvents::UnitObserver for --serve and --log-all) append to a queue under a short lock of
// their own and wake their main loop through a descriptor that never blocks.
#pragma once

#include <string>

class SystemObserver {
public:
    virtual void OnSystemData(std::string* text) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~SystemObserver() = default;
};
