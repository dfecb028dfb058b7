/*
 * Wraps numbered messages as Qt events: PostWindowMessage queues them, AsWindowMessage recognises
 * them on arrival.
 */
#include "ui/WindowMessages.h"

#include <QCoreApplication>

#include "ui/QueueHandOff.h"

WindowMessage::WindowMessage(int message, WPARAM word, LPARAM value)
    : QEvent(static_cast<QEvent::Type>(message)), wParam(word), lParam(value) {}

WindowMessage* AsWindowMessage(QEvent* event) {
    MarkTakenOver(event);
    const int type = static_cast<int>(event->type());
    if (type < WM_SYSTEMS_CHANGED || type > WM_LINE_WRITTEN) {
        return nullptr;
    }
    // The number alone is no proof of the type, so a foreign event in the range yields nullptr.
    return dynamic_cast<WindowMessage*>(event);
}

void PostWindowMessage(QObject* receiver, int message, WPARAM wParam, LPARAM lParam) {
    auto* event = new WindowMessage(message, wParam, lParam);
    // Must precede postEvent: afterwards the queue owns the event and may already have deleted it.
    MarkHandedOver(event);
    QCoreApplication::postEvent(receiver, event);
}
