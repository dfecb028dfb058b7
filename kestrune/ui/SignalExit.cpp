/*
 * Each SIGTERM or SIGINT travels from OnSignal through a non-blocking pipe to the notifier, which
 * has OnWoken drain the pipe and run the callback. The pipe is global because a signal handler
 * receives no object, so one SignalExit at a time can hold it.
 */
#include "ui/SignalExit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int wakePipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) sigaction(number, &action, nullptr);
}

}  // namespace

struct SignalExit::Hook {
    std::unique_ptr<QSocketNotifier> notifier;
};

SignalExit::SignalExit(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    if (wakePipe[0] >= 0 || pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    m_hook = std::make_unique<Hook>();
    m_hook->notifier = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    connect(m_hook->notifier.get(), &QSocketNotifier::activated, this, [this] { OnWoken(); });
    SetHandler(&OnSignal);
}

SignalExit::~SignalExit() {
    if (m_hook == nullptr) return;
    // Handlers go first: a later signal must not write to a closed descriptor.
    SetHandler(SIG_DFL);
    m_hook.reset();
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

void SignalExit::OnWoken() {
    char bytes[16];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_onSignal) m_onSignal();
}
