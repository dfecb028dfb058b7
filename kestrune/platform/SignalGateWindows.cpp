#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/SignalGate.h"

namespace Platform {

namespace {

constexpr int kInterrupt = 2;   // SIGINT
constexpr int kTerminate = 15;  // SIGTERM
// Windows ends the process once the handler of a close returns, and at the latest after
// about 5 s: the handler waits this long for the run to end in order.
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<int> g_caught{0};
std::atomic<HANDLE> g_requested{nullptr};  // set by a request
std::atomic<HANDLE> g_ended{nullptr};      // set once the gate is gone: the run is over

BOOL WINAPI OnConsoleEvent(DWORD type) {
    const bool closing =
        type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    int expected = 0;
    g_caught.compare_exchange_strong(expected, closing ? kTerminate : kInterrupt);
    if (const HANDLE requested = g_requested.load()) ::SetEvent(requested);
    if (closing) {
        if (const HANDLE ended = g_ended.load()) ::WaitForSingleObject(ended, kCloseGraceMs);
    }
    return TRUE;
}

}  // namespace

struct SignalGate::State {
    HANDLE requested = nullptr;
    HANDLE ended = nullptr;
};

bool SignalGate::Install() {
    auto* state = new State;
    state->requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state->ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->requested == nullptr || state->ended == nullptr) {
        if (state->requested != nullptr) ::CloseHandle(state->requested);
        if (state->ended != nullptr) ::CloseHandle(state->ended);
        delete state;
        return false;
    }
    g_requested = state->requested;
    g_ended = state->ended;
    if (g_caught.load() != 0) ::SetEvent(state->requested);
    if (!::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE)) {
        g_requested = nullptr;
        g_ended = nullptr;
        ::CloseHandle(state->requested);
        ::CloseHandle(state->ended);
        delete state;
        return false;
    }
    m_state = state;
    return true;
}

SignalGate::~SignalGate() {
    if (m_state == nullptr) return;
    // A close waiting in the handler may now end the process; the handler keeps working (it
    // only notes) but waits for nothing more.
    ::SetEvent(m_state->ended);
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_requested = nullptr;
    g_ended = nullptr;
    ::CloseHandle(m_state->requested);
    // `ended` stays open: a handler may still be waiting on it.
    delete m_state;
}

int SignalGate::Caught() const { return g_caught.load(); }

const void* SignalGate::WaitMask() const { return nullptr; }

Waitable SignalGate::Watch() const {
    Waitable watch;
    if (m_state != nullptr) watch.value = reinterpret_cast<std::intptr_t>(m_state->requested);
    return watch;
}

}  // namespace Platform

int ExitStatusForSignal(int signal) { return 128 + signal; }
