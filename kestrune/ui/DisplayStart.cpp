/*
 * Holds back toolkit messages while a DisplayStart object lives, and passes them on once it is
 * destroyed. The constructor notes the chosen platform and installs HoldMessage, which queues
 * whatever arrives. A fatal message ends the process at once with a plain explanation instead, and
 * the queue is then dropped. The destructor restores the previous handler and replays the queue in
 * order.
 */
#include "ui/DisplayStart.h"

#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Owns copies of the context's strings, since the context only lends its pointers for the duration
// of the handler call.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

struct StartState {
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    QString platform;
    std::vector<HeldMessage> held;
};

// A message handler is a plain function without an object argument, so it reaches the shared state
// through this function.
StartState& State() {
    static StartState state;
    return state;
}

constexpr int kNoDisplayStatus = 1;

// A context's absent text stays absent when passed on.
const char* Text(const QByteArray& held) { return held.isNull() ? nullptr : held.constData(); }

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartState& state = State();
    if (type == QtFatalMsg) {
        // The toolkit aborts once this returns; nothing of the start needs cleaning up.
        std::fputs(qPrintable(NoDisplayText(state.platform)), stderr);
        // _exit skips the flushing of stdio buffers, so the text has to go out first.
        std::fflush(stderr);
        ::_exit(kNoDisplayStatus);
    }
    const std::lock_guard lock(state.mutex);
    state.held.push_back({type, QByteArray(context.file), context.line,
                          QByteArray(context.function), QByteArray(context.category), text});
}

}  // namespace

QString ChosenPlatform(const QStringList& arguments) {
    // The toolkit reads its options with one dash or two; the last one counts.
    QString chosen;
    // Stops one short of the end, so an option without a value is ignored. With "kestrune
    // -platform xcb --platform offscreen", i = 1 picks xcb and i = 3 replaces it with offscreen.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") ||
            arguments[i] == QLatin1String("--platform")) {
            chosen = arguments[i + 1];
        }
    }
    if (chosen.isEmpty()) chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    return chosen;
}

QString NoDisplayText(const QString& platform) {
    const QString what =
        platform.isEmpty()
            ? QStringLiteral("cannot open a display")
            : QStringLiteral("cannot start the display platform \"%1\"").arg(platform);
    return QStringLiteral(
               "Kestrune: %1: the windows need a desktop session (X11 or Wayland).\n"
               "Kestrune --list and kestrune-term work without one.\n")
        .arg(what);
}

DisplayStart::DisplayStart(const QStringList& arguments) {
    StartState& state = State();
    const std::lock_guard lock(state.mutex);
    state.platform = ChosenPlatform(arguments);
    state.held.clear();
    state.previous = qInstallMessageHandler(&HoldMessage);
}

DisplayStart::~DisplayStart() {
    StartState& state = State();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(state.mutex);
        qInstallMessageHandler(state.previous);
        held.swap(state.held);
    }
    // Runs after the mutex is released and the old handler is back; otherwise the messages would
    // return to HoldMessage.
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(Text(message.file), message.line, Text(message.function),
                                         Text(message.category));
        qt_message_output(message.type, context, message.text);
    }
}
