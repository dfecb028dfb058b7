/*
 * Keeps SIGINT and SIGTERM blocked except during a wait that uses WaitMask, so the handler runs at
 * a point the main loop chose. Install sets the handlers and then the mask, OnSignal notes the
 * number in g_caught, and Caught reads it.
 */
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "platform/SignalGate.h"

namespace Platform {

namespace {

std::atomic<int> g_caught{0};

void OnSignal(int number) {
    int expected = 0;
    // Stores only over 0, so the first request stays: SIGINT then SIGTERM leaves 2.
    g_caught.compare_exchange_strong(expected, number);
}

}  // namespace

struct SignalGate::State {
    sigset_t waitMask{};
    sigset_t previousMask{};
};

bool SignalGate::Install() {
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) {
        return false;
    }
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    auto* state = new State;
    if (::pthread_sigmask(SIG_BLOCK, &blocked, &state->previousMask) != 0) {
        delete state;
        return false;
    }
    // Derived from the caller's mask, so other signals blocked before Install stay blocked during
    // the wait.
    state->waitMask = state->previousMask;
    sigdelset(&state->waitMask, SIGINT);
    sigdelset(&state->waitMask, SIGTERM);
    m_state = state;
    return true;
}

SignalGate::~SignalGate() {
    if (m_state == nullptr) return;
    ::pthread_sigmask(SIG_SETMASK, &m_state->previousMask, nullptr);
    delete m_state;
}

int SignalGate::Caught() const { return g_caught.load(); }

const void* SignalGate::WaitMask() const {
    return m_state != nullptr ? &m_state->waitMask : nullptr;
}

// Requests arrive through the mask here, so there is no handle to watch.
Waitable SignalGate::Watch() const { return {}; }

}  // namespace Platform

int ExitStatusForSignal(int signal) { return 128 + signal; }
