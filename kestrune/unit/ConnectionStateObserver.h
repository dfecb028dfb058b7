// Told when a unit's connection comes up or goes down:
// - false on the unit's reader thread when its reading ends (through System), no lock held;
// - false on removal and true on return, on the thread that reports units coming and going (the
//   USB library's callback thread, or a site's thread), with the registry's mutex held.
// So it must return at once, must not call the registry (its mutex is not recursive) and must
// not wait for another thread. The desktop terminal posts a window message; kestrune-term's
// observers (UnitEvents, and ServeEvents::UnitObserver for --serve and --log-all) append to a
// queue under a short lock of their own and wake their main loop.
#pragma once

class ConnectionStateObserver {
public:
    virtual void OnConnectionStateChanged(bool connected) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~ConnectionStateObserver() = default;
};
