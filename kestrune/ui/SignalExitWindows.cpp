// Windows' requests to end: a console's Ctrl+C, Ctrl+Break and close (when the program shares a
// console), and the end of the user's session (WM_ENDSESSION to each top-level window).
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ui/SignalExit.h"

namespace {

// The console's handler runs on a thread the system starts for each event.
std::mutex hookMutex;
std::condition_variable exitRan;
SignalExit* installed = nullptr;  // guarded by hookMutex
std::uint64_t requested = 0;      // guarded by hookMutex
std::uint64_t handled = 0;        // guarded by hookMutex

// After these the system ends the process as soon as the handler returns (after 5 s at the
// latest), so the handler holds on until the exit has run.
bool EndsProcess(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}
constexpr std::chrono::seconds kLongestHold(20);

}  // namespace

struct SignalExit::Hook final : QAbstractNativeEventFilter {
    explicit Hook(SignalExit& exit) : owner(exit) {}

    // The process ends as soon as WM_ENDSESSION has been answered: the exit runs right here,
    // once, however many windows are told.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        const auto* msg = static_cast<const MSG*>(message);
        if (eventType == "windows_generic_MSG" && msg->message == WM_ENDSESSION &&
            msg->wParam != FALSE && !sessionEnded) {
            sessionEnded = true;
            owner.OnWoken();
        }
        return false;
    }

    static BOOL WINAPI OnConsoleEvent(DWORD event) {
        std::unique_lock<std::mutex> lock(hookMutex);
        if (installed == nullptr) return FALSE;
        const std::uint64_t ticket = ++requested;
        QMetaObject::invokeMethod(
            installed, [target = installed] { target->OnWoken(); }, Qt::QueuedConnection);
        if (EndsProcess(event)) {
            exitRan.wait_for(lock, kLongestHold,
                             [ticket] { return handled >= ticket || installed == nullptr; });
        }
        return TRUE;
    }

    SignalExit& owner;
    bool sessionEnded = false;
};

SignalExit::SignalExit(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    {
        const std::lock_guard<std::mutex> lock(hookMutex);
        if (installed != nullptr) return;
        installed = this;
    }
    m_hook = std::make_unique<Hook>(*this);
    QCoreApplication::instance()->installNativeEventFilter(m_hook.get());
    SetConsoleCtrlHandler(&Hook::OnConsoleEvent, TRUE);
}

SignalExit::~SignalExit() {
    if (m_hook == nullptr) return;
    SetConsoleCtrlHandler(&Hook::OnConsoleEvent, FALSE);
    QCoreApplication::instance()->removeNativeEventFilter(m_hook.get());
    const std::lock_guard<std::mutex> lock(hookMutex);
    installed = nullptr;
    exitRan.notify_all();
}

void SignalExit::OnWoken() {
    if (m_onSignal) m_onSignal();
    const std::lock_guard<std::mutex> lock(hookMutex);
    handled = requested;
    exitRan.notify_all();
}
