#include "support/HandleEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <thread>

#include "PollUntil.h"

namespace {

void HandleEventsThenNap() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

bool HandleEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return PollUntil(condition, limit, HandleEventsThenNap);
}

void HandleQueuedEvents() {
    // An event handled here may post another (a click posts a message whose handler deletes a
    // window later); three rounds cover the longest such chain these windows make.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
