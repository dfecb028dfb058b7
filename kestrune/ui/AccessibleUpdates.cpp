#include "ui/AccessibleUpdates.h"

namespace {

// Window thread only: the toolkit sends accessibility reports from there alone.
AccessibleInsertHook g_insertHook = nullptr;
QAccessible::UpdateHandler g_next = nullptr;
bool g_installed = false;

void Filter(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextInserted && g_insertHook != nullptr &&
        g_insertHook(event)) {
        return;
    }
    PassAccessibleUpdateOn(event);
}

}  // namespace

void InstallAccessibleUpdateFilter(AccessibleInsertHook hook) {
    g_insertHook = hook;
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
