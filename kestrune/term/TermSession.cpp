#include "term/TermSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ConsoleMode.h"
#include "platform/WaitReady.h"
#include "term/Messages.h"
#include "term/TermCapture.h"
#include "term/TermUnitSettings.h"
#include "term/TimeLeft.h"
#include "term/WriteAll.h"
#include "unit/SendFailureText.h"
#include "unit/SystemRegistry.h"

namespace {

// Input is read ahead of the unit by at most this many lines.
constexpr std::size_t kMaxWaitingLines = 4096;
constexpr std::size_t kInputChunk = std::size_t{64} * 1024;

}  // namespace

TermSession::TermSession(const TermOptions& options, SystemRegistry& registry, UnitSession& session,
                         UnitEvents& events, const SignalGate& signals)
    : m_options(options),
      m_registry(registry),
      m_session(session),
      m_id(session.Id()),
      m_events(events),
      m_signals(signals),
      m_pacer(PacingOf(options)),
      m_lastActivity(Clock::now()) {
    m_session.SetWatch([this](const PendingBatch::Blocks& blocks) {
        for (const auto& block : blocks) m_pacer.OnReceived(*block);
    });
}

TermSession::~TermSession() {
    // The shell's prompt goes on a line of its own.
    if (m_keyboard && !m_keyboard->AtLineStart()) ToScreen("\r\n");
}

namespace {

bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

int TermSession::Run() {
    m_connected = m_registry.IsSystemAttached(m_id);
    m_messagesJoinOutput = SameFile(STDOUT_FILENO, STDERR_FILENO);
    if (Platform::IsTerminal(STDIN_FILENO)) BeginTyping();
    for (;;) {
        if (const std::optional<int> status = Step()) return *status;
    }
}

// The typed line is drawn where the unit's output goes; when that is not a terminal, it is
// drawn with the messages and stays, as the unit's echo does not show there.
void TermSession::BeginTyping() {
    if (!m_terminal.Begin(STDIN_FILENO)) return;
    bool localEcho = m_options.localEcho;
    m_messagesOnScreen = Platform::IsTerminal(STDERR_FILENO);
    if (Platform::IsTerminal(STDOUT_FILENO)) {
        m_screen = STDOUT_FILENO;
    } else {
        localEcho = true;
        if (m_messagesOnScreen) m_screen = STDERR_FILENO;
    }
    m_keyboard.emplace(m_terminal.Keys(), localEcho);
    Tell("connected to \"" + m_options.unitName + "\"; type lines, Ctrl-] then q quits");
}

// The width may change at any time; it is looked up before the typed line is drawn or erased.
void TermSession::MeasureScreen() {
    if (m_screen < 0) return;
    if (const int columns = Platform::ScreenColumns(m_screen); columns > 0) {
        m_keyboard->SetWidth(columns);
    }
}

void TermSession::ToScreen(const std::string& bytes) const {
    if (m_screen >= 0 && !bytes.empty()) WriteAll(m_screen, bytes);
}

// Messages while a line is being typed: the line is taken off the screen and drawn again below.
void TermSession::Tell(const std::string& message) {
    if (!m_keyboard || !m_messagesOnScreen) {
        PrintMessage(m_messagesJoinOutput && m_outputMidLine ? "\n" : "", message);
        m_outputMidLine = false;
        return;
    }
    MeasureScreen();
    std::string screen;
    m_keyboard->Hide(screen);
    // The unit's unfinished line (its prompt, say) stays as it is, above the message.
    if (!m_keyboard->AtLineStart()) screen += "\r\n";
    ToScreen(screen);
    m_outputMidLine = false;
    PrintMessage(message);
    m_keyboard->Track("\n");
    screen.clear();
    m_keyboard->Show(screen);
    ToScreen(screen);
}
std::optional<int> TermSession::Step() {
    Clock::time_point now = Clock::now();
    FollowSettingsFile(m_unitSettings, m_pacer, m_nextPacing, now);
    // Reports of lines not written name no line: they must be taken before any line is sent.
    if (const std::optional<int> status = TakeEvents(now)) return status;
    // A line sent to a unit that has just gone would be lost: look again before sending.
    if (!m_lines.Empty()) {
        if (const std::optional<int> status = FollowConnection()) return status;
    }
    if (m_connected) SendReadyLines(now);
    if (m_connected && m_pacer.AwaitingPrompt() && now >= *m_pacer.PromptDeadline()) {
        Tell(ReplyMissingMessage(m_pacer));
        return kExitPromptTimeout;
    }
    // Every line handed over is written or reported: the writer reports each one.
    if (m_inputEnded && m_lines.Empty() && now >= m_lastActivity + m_options.idle &&
        m_session.Lines().Open() == 0) {
        return kExitDone;
    }

    const Platform::Waitable watched[2] = {m_events.Wake(), m_input.Watch()};
    bool ready[2] = {};
    const bool readInput = !m_inputEnded && m_lines.Size() < kMaxWaitingLines;
    timespec wait{};
    timespec* waitPointer = nullptr;
    if (const std::optional<Clock::time_point> deadline = NextDeadline()) {
        wait = TimeLeft(now, *deadline);
        waitPointer = &wait;
    }
    const Platform::WaitOutcome outcome =
        Platform::WaitReady(watched, readInput ? 2 : 1, ready, waitPointer, &m_signals);
    if (const int signal = m_signals.Caught()) return ExitStatusForSignal(signal);
    if (outcome == Platform::WaitOutcome::Ended) return std::nullopt;
    if (outcome == Platform::WaitOutcome::Failed) {
        PrintMessage(std::string("cannot wait for input: ") + std::strerror(errno));
        return kExitFailed;
    }
    now = Clock::now();
    if (ready[0]) {
        if (const std::optional<int> status = TakeEvents(now)) return status;
    }
    if (readInput && ready[1]) {
        if (const std::optional<int> status = ReadInput(now)) return status;
    }
    return std::nullopt;
}

std::optional<TermSession::Clock::time_point> TermSession::NextDeadline() const {
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point at) {
        if (!next || at < *next) next = at;
    };
    if (m_connected && !m_lines.Empty()) {
        if (const auto readyAt = m_pacer.ReadyAt()) consider(*readyAt);
    }
    if (m_connected) {
        if (const auto promptDeadline = m_pacer.PromptDeadline()) consider(*promptDeadline);
    }
    if (m_unitSettings != nullptr) consider(m_unitSettings->NextLook());
    if (m_inputEnded && m_lines.Empty()) consider(m_lastActivity + m_options.idle);
    return next;
}

std::optional<int> TermSession::TakeEvents(Clock::time_point now) {
    m_events.Take(m_taken);
    if (m_taken.received) {
        const std::uint64_t before = m_session.BytesReceived();
        if (!TakeReceived()) return kExitFailed;
        if (m_session.BytesReceived() != before) m_lastActivity = now;
    }
    if (!m_taken.reports.empty()) TakeReports(now);
    if (m_taken.stateChanged || m_taken.systemsChanged) return FollowConnection();
    return std::nullopt;
}

// Everything waiting in one take: the unit's reader pauses once
// USBConnection::kReceiveBacklogBound bytes are handed over and not released, so one take is
// bounded.
bool TermSession::TakeReceived() {
    const UnitSession::Taken taken = m_session.TakeReceived(
        SIZE_MAX, [this](const PendingBatch::Blocks& blocks, const PendingBatch::Arrivals&) {
            // Joined as they came (JoinReceivedBlocks), mostly.
            if (blocks.size() == 1) return WriteReceived(*blocks.front());
            m_received.clear();
            for (const auto& block : blocks) m_received += *block;
            return WriteReceived(m_received);
        });
    // Blocks that came meanwhile wake the loop again: they are taken on its next turn, after
    // the input has had its turn.
    m_session.RestOrWakeAgain();
    if (!taken.shown) return false;
    if (taken.captureEnded) {
        PrintMessage(CaptureWriteError(taken.captureReason));
        return false;
    }
    return true;
}

bool TermSession::WriteReceived(const std::string& bytes) {
    const bool aroundTyping = m_keyboard && m_screen == STDOUT_FILENO;
    std::string screen;
    if (aroundTyping) {
        MeasureScreen();
        m_keyboard->Hide(screen);
        ToScreen(screen);
    }
    const bool written = WriteAll(STDOUT_FILENO, bytes);
    if (!bytes.empty()) m_outputMidLine = bytes.back() != '\n' && bytes.back() != '\r';
    if (aroundTyping) {
        m_keyboard->Track(bytes);
        screen.clear();
        m_keyboard->Show(screen);
        ToScreen(screen);
    }
    if (!written) {
        PrintMessage(std::string("cannot write standard output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Each report is about the oldest line still open; a line that found no unit is sent again,
// in its order, when the unit is back.
void TermSession::TakeReports(Clock::time_point now) {
    std::vector<std::string> sendAgain;
    bool failed = false;
    for (const UnitEvents::LineReport& report : m_taken.reports) {
        if (report.written) {
            m_session.LineWritten();
            continue;
        }
        failed = true;
        LineLedger::Report line = m_session.LineNotWritten();
        const SendFailure reason = report.reason;
        std::string message = "a line was not sent: " + SendFailureText(reason);
        if (reason == SendFailure::NotConnected && m_options.follow) {
            const bool again = line.open && line.remembered;
            if (again) sendAgain.push_back(std::move(line.line));
            message += again ? "; it is sent again when the unit is back"
                             : "; too many lines were waiting to send it again";
        }
        Tell(message);
    }
    if (!failed) return;
    m_lines.PushFront(sendAgain);
    m_lastActivity = now;
}

std::optional<int> TermSession::FollowConnection() {
    const bool connected = m_registry.IsSystemAttached(m_id);
    // The same change can lead here twice, through an event and through the look before sending;
    // the second time finds nothing new and prints no second message.
    if (connected == m_connected) return std::nullopt;
    m_connected = connected;
    if (!connected) {
        if (!m_options.follow) {
            Tell("unit \"" + m_options.unitName + "\" went away");
            return kExitUnitGone;
        }
        Tell("unit \"" + m_options.unitName + "\" went away; waiting for it to come back");
        return std::nullopt;
    }
    // The pacer is told before Step gets to sending, so that waiting lines are timed for the
    // returned unit.
    m_pacer.OnUnitBack();
    Tell("unit \"" + m_options.unitName + "\" is back");
    return std::nullopt;
}

std::optional<int> TermSession::ReadInput(Clock::time_point now) {
    char buffer[kInputChunk];
    const long count = m_input.Read(buffer, sizeof buffer);
    if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) return std::nullopt;
        PrintMessage(std::string("cannot read standard input: ") + std::strerror(errno));
        return kExitFailed;
    }
    if (count == 0) {
        m_lines.Finish();
        m_inputEnded = true;
        m_lastActivity = std::max(m_lastActivity, now);
        return std::nullopt;
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(count));
    if (!m_keyboard) {
        m_lines.Feed(bytes);
        return std::nullopt;
    }
    MeasureScreen();
    std::string screen;
    const KeyboardLine::Outcome outcome = m_keyboard->Feed(bytes, m_lines, screen);
    ToScreen(screen);
    if (outcome == KeyboardLine::Outcome::Quit) return kExitDone;
    if (outcome == KeyboardLine::Outcome::EndOfInput) {
        m_lines.Finish();
        m_inputEnded = true;
        m_lastActivity = std::max(m_lastActivity, now);
    }
    return std::nullopt;
}

void TermSession::SendReadyLines(Clock::time_point now) {
    while (!m_lines.Empty()) {
        const std::optional<Clock::time_point> readyAt = m_pacer.ReadyAt();
        if (!readyAt || now < *readyAt) return;
        const std::string& line = m_lines.Front();
        m_session.Send(LineLedger::Source::Typed, line);
        m_pacer.OnLineSent(now, LineWithoutEnd(line));
        m_lines.PopFront();
        m_lastActivity = now;
    }
}

bool TermSession::DrainLast() {
    m_session.ForgetRegistry();
    m_session.SetWatch(nullptr);
    while (m_session.HasReceivedWaiting()) {
        if (!TakeReceived()) return false;
    }
    return true;
}
