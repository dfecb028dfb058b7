// The unit list window as the USB callbacks see it: something they can tell, by a posted
// message and never by a direct call, that the set of units has changed.
#pragma once

#include <string>

class UnitListWindow {
public:
    // Posts WM_SYSTEMS_CHANGED (wParam 0, lParam 0); safe from any thread, returns at once.
    virtual void PostSystemsChanged() = 0;
    // A USB problem the user must hear of (a unit that cannot be opened): the program says it on
    // standard error under its own name, and may show it. Any thread, returns at once.
    virtual void PostUsbProblem(const std::string& /*text*/) {}

protected:
    ~UnitListWindow() = default;
};

// Set once by the unit list window while it initialises, before the USB library starts;
// never cleared.
extern UnitListWindow* g_pMainDialog;
