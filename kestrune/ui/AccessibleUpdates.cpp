#include "ui/AccessibleUpdates.h"

namespace {

// Window thread only: the toolkit sends accessibility reports from there alone.
AccessibleUpdateHook g_hook = nullptr;
QAccessible::UpdateHandler g_next = nullptr;
bool g_installed = false;

void Filter(QAccessibleEvent* event) {
    if (g_hook != nullptr && g_hook(event)) {
        return;
    }
    PassAccessibleUpdateOn(event);
}

}  // namespace

void InstallAccessibleUpdateFilter(AccessibleUpdateHook hook) {
    g_hook = hook;
    if (g_installed) {
        return;
    }
    g_installed = true;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Filter);
    if (previous != nullptr && previous != &Filter) {
        g_next = previous;
    }
}

void PassAccessibleUpdatesTo(QAccessible::UpdateHandler next) { g_next = next; }

void PassAccessibleUpdateOn(QAccessibleEvent* event) {
    if (g_next != nullptr) {
        g_next(event);
        return;
    }
    // No handler of our own below: the toolkit's path to the platform bridge, which it takes
    // only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Filter);
}

bool AccessibleUpdatesWanted() { return g_next != nullptr || QAccessible::isActive(); }
