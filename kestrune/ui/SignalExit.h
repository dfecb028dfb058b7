// A request from outside to end the program ends it the way "Exit" does. On POSIX systems that is
// SIGTERM or SIGINT: the signal handler only writes a byte to a pipe (all it may safely do), and
// the event loop, woken by that pipe, runs the exit. On Windows it is a console's Ctrl+C,
// Ctrl+Break or close, and the end of the user's session (SignalExitWindows.cpp).
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class SignalExit : public QObject {
public:
    // `onSignal` runs on the thread that owns this object, in its event loop. One at a time.
    explicit SignalExit(std::function<void()> onSignal);
    ~SignalExit() override;
    SignalExit(const SignalExit&) = delete;
    SignalExit& operator=(const SignalExit&) = delete;

    bool Installed() const { return m_hook != nullptr; }

private:
    void OnWoken();

    // What the platform's side keeps while it is installed.
    struct Hook;

    std::function<void()> m_onSignal;
    std::unique_ptr<Hook> m_hook;
};
