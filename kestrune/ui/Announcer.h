// Speaks a short text to a screen reader wherever the focus is, without taking it: a notification
// that appears for assistive technology only (it is never drawn). Orca presents a notification as
// it appears, while it passes over a text change in a control that does not have the focus. It
// is a window of its own, so that nothing of the window it speaks for is read out before it.
#pragma once

#include <QString>
#include <QWidget>

class Announcer : public QWidget {
public:
    Announcer();

    // Each call is presented, also the same text twice.
    void Announce(const QString& text);
    const QString& LastAnnounced() const { return m_last; }

private:
    QString m_last;
};
