/*
 * Install routes both signals to one handler that only records a number, then blocks them in the
 * calling thread. The wait mask lets them in during ppoll, and Caught tells the loop afterwards.
 */
#include "term/SignalGate.h"

#include <pthread.h>

#include <atomic>

namespace {

std::atomic<int> g_caught{0};

void OnSignal(int number) {
    int expected = 0;
    // The first signal is kept: after SIGINT (2) the value is no longer 0, so a SIGTERM (15)
    // leaves it at 2.
    g_caught.compare_exchange_strong(expected, number);
}

}  // namespace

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
    if (::pthread_sigmask(SIG_BLOCK, &blocked, &m_previousMask) != 0) return false;
    // Derived from the earlier mask, so other signals the caller had blocked stay blocked during
    // ppoll.
    m_waitMask = m_previousMask;
    sigdelset(&m_waitMask, SIGINT);
    sigdelset(&m_waitMask, SIGTERM);
    m_installed = true;
    return true;
}

SignalGate::~SignalGate() {
    // Without a completed Install there is no saved mask to put back.
    if (!m_installed) return;
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

int SignalGate::Caught() const { return g_caught.load(); }

int ExitStatusForSignal(int signal) { return 128 + signal; }
