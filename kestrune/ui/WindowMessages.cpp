#include "ui/WindowMessages.h"

#include <QCoreApplication>

WindowMessage::WindowMessage(int message, WPARAM wParam, LPARAM lParam)
    : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}

SystemDataMessage::SystemDataMessage(std::string* text)
    : WindowMessage(WM_SYSTEM_DATA, reinterpret_cast<WPARAM>(text), 0), m_text(text) {}

SystemDataMessage::~SystemDataMessage() { delete m_text; }

std::string* SystemDataMessage::TakeText() {
    std::string* text = m_text;
    m_text = nullptr;
    return text;
}

WindowMessage* AsWindowMessage(QEvent* event) {
    const int type = static_cast<int>(event->type());
    if (type < WM_SYSTEMS_CHANGED || type > WM_TERMINAL_CLOSED) {
        return nullptr;
    }
    return dynamic_cast<WindowMessage*>(event);
}

void PostWindowMessage(QObject* receiver, int message, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(receiver, new WindowMessage(message, wParam, lParam));
}

void PostSystemData(QObject* receiver, std::string* text) {
    QCoreApplication::postEvent(receiver, new SystemDataMessage(text));
}
