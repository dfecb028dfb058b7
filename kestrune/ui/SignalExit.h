// SIGTERM and SIGINT end the program the way "Exit" does: the signal handler only writes a byte
// to a pipe (all it may safely do), and the event loop, woken by that pipe, runs the exit.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class SignalExit : public QObject {
public:
    // `onSignal` runs on the thread that owns this object, in its event loop. One at a time.
    explicit SignalExit(std::function<void()> onSignal);
    ~SignalExit() override;
    SignalExit(const SignalExit&) = delete;
    SignalExit& operator=(const SignalExit&) = delete;

    bool Installed() const { return m_notifier != nullptr; }

private:
    void OnWoken();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
