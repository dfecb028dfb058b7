#include "ui/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/AccessibleUpdates.h"

namespace {

// Asked with each class name of the object's chain; without a meta-object of its own the
// announcer goes by QWidget's.
QAccessibleInterface* NotificationFor(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget")) {
        return nullptr;
    }
    auto* announcer = dynamic_cast<Announcer*>(object);
    return announcer != nullptr ? new QAccessibleWidget(announcer, QAccessible::Notification)
                                : nullptr;
}

}  // namespace

Announcer::Announcer() {
    static const bool installed = [] {
        QAccessible::installFactory(&NotificationFor);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void Announcer::Announce(const QString& text) {
    m_last = text;
    if (!AccessibleUpdatesWanted()) {
        return;
    }
    setAccessibleName(text);
    // What a notification's appearing looks like to the bridge: it reports the showing state.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    PassAccessibleUpdateOn(&shown);
}
