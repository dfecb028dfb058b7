// The unit list window as the transports' sources see it (transport/UnitSource.h): something
// they can tell, by a posted message and never by a direct call, that the set of units has
// changed. Called on the USB library's callback thread or another source's thread (a site's,
// the serial ports'), with neither the registry's mutex nor the device list's held. The USB
// library's start and stop wait for the callbacks, so these calls must return at once and must
// not wait for the window's thread; they may call the registry, though none does. The desktop
// program posts to its window; kestrune-term's UnitEvents (one unit), and its ServeEvents for the
// runs over many units (--serve, --run, --log-all), append to a queue under a short lock and wake
// their main loop, and UnitEvents says a USB problem on standard error at once. The units' own
// observers are their sessions (session/UnitSession), which post through the same two.
#pragma once

#include <string>

#include "usb/UsbProblemText.h"

struct SiteUnitNews;

class UnitListWindow {
public:
    // Posts WM_SYSTEMS_CHANGED (wParam 0, lParam 0); safe from any thread, returns at once.
    virtual void PostSystemsChanged() = 0;
    // A USB problem the user must hear of (a unit that cannot be opened): the program says it on
    // standard error under its own name, and may show it. Any thread, returns at once.
    virtual void PostUsbProblem(const std::string& /*text*/) {}
    // The same for a matching unit that could not be opened, and for a site not reached, given
    // by their parts so that a window can word them in the user's language.
    virtual void PostRefusedUnit(const UsbRefusedDevice& device) {
        PostUsbProblem(RefusedUnitText(device));
    }
    virtual void PostSiteUnreachable(const std::string& site, const std::string& reason) {
        PostUsbProblem(SiteUnreachableText(site, reason));
    }
    // A site's link that was up has gone (its units are absent already), with why: a window may
    // mark it in the site's terminals. Any thread, returns at once.
    virtual void PostSiteLinkLost(const std::string& /*site*/, const std::string& /*reason*/) {}
    // What a site says of one of its units beyond its bytes (sites/SiteUnitNews): a window may
    // show it at the unit's terminal and list entry. Any thread, returns at once.
    virtual void PostSiteUnitNews(const SiteUnitNews& /*news*/) {}
    virtual void PostSerialPortProblem(const std::string& path, const std::string& reason) {
        PostUsbProblem(SerialPortProblemText(path, reason));
    }

protected:
    ~UnitListWindow() = default;
};

// Set once by the unit list window while it initialises, before the USB library starts. The
// desktop program never clears it: its window outlives the USB layer. kestrune-term's stand-in
// (UsbUnits) lives shorter than the process and clears it once the USB library has stopped, when
// no callback can read it any more.
extern UnitListWindow* g_pMainDialog;
