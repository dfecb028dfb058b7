// Gets the text a unit sends, one block at a time, on the unit's reader thread. The callee owns
// `text` and frees it; it must return at once and must not call the registry.
#pragma once

#include <string>

class SystemObserver {
public:
    virtual void OnSystemData(std::string* text) = 0;

protected:
    // Nothing is ever deleted through this interface.
    ~SystemObserver() = default;
};
