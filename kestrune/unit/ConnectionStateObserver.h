// Told when a unit's connection comes up or goes down. Called on a reader thread or with the
// registry's mutex held: it must return at once and must not call the registry.
#pragma once

class ConnectionStateObserver {
public:
    virtual void OnConnectionStateChanged(bool connected) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~ConnectionStateObserver() = default;
};
