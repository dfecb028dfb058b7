// Acting on a modal window that is about to open: it runs its own event loop, so the caller
// arranges the answer before the click that opens it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `action` on the next modal window of type Modal once it shows; gives up after 10 s.
template <typename Modal>
void OnNextModal(std::function<void(Modal&)> action) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        auto* modal = dynamic_cast<Modal*>(QApplication::activeModalWidget());
        if (modal != nullptr && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(*modal);
        } else if (++*tries > 1000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}
