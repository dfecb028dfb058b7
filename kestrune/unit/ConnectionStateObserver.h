// Told when a unit's connection comes up or goes down:
// - false on the unit's reader thread when its reading ends (through System), no lock held;
// - false on removal and true on return, on the thread that reports units coming and going (the
//   USB library's callback thread, or a site's thread), with the registry's mutex held.
// So it must return at once, must not call the registry (its mutex is not recursive) and must
// not wait for another thread. In both programs the observer is the unit's session
// (session/UnitSession), which only posts: a window message, or an event queued under a short
// lock that wakes kestrune-term's main loop.
#pragma once

class ConnectionStateObserver {
public:
    virtual void OnConnectionStateChanged(bool connected) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~ConnectionStateObserver() = default;
};
