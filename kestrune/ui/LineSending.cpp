/*
 * Passes each report about a running send on to m_send and then calls Pump(), which hands over the
 * next line if it is due, and then ends the send or sets the timer for the next deadline. m_send
 * holds a value only while a send runs; reports that come without one do nothing. Finish() and
 * EndAtOnce() both clear it, but only Finish() tells the hooks.
 */
#include "ui/LineSending.h"

#include <algorithm>
#include <chrono>

#include "ui/Logging.h"

namespace {

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LineSending::LineSending(Hooks hooks) : m_hooks(std::move(hooks)) {
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, [this] { Pump(); });
}

void LineSending::Start(std::vector<std::string> lines, PacingRule pacing) {
    // A send already running goes on, and the new lines are dropped without a notice.
    if (m_send) return;
    qCDebug(lcUi) << "sending" << lines.size() << "lines";
    m_send.emplace(std::move(lines), std::move(pacing));
    Pump();
}

void LineSending::OnWritten() {
    if (!m_send) return;
    m_send->OnWritten();
    Pump();
}

void LineSending::OnNotWritten(SendFailure reason) {
    if (!m_send) return;
    const bool wasPaused = m_send->Paused();
    m_send->OnNotWritten(reason);
    // Only the change to paused is told. OnUnitGone() has the same notice, and whichever of the
    // two comes second finds the send paused and stays quiet.
    if (!wasPaused && m_send->Paused()) {
        m_hooks.notice(tr("[Kestrune] Sending paused at line %1 of %2: the unit is not "
                          "connected; it goes on when a unit of that name is back.")
                           .arg(m_send->Current() + 1)
                           .arg(m_send->Total()));
    }
    Pump();
}

void LineSending::OnReceived(std::string_view bytes) {
    if (!m_send) return;
    m_send->OnReceived(bytes);
    Pump();
}

void LineSending::OnUnitGone() {
    if (!m_send) return;
    const bool wasPaused = m_send->Paused();
    m_send->OnUnitGone();
    if (!wasPaused) {
        m_hooks.notice(tr("[Kestrune] Sending paused at line %1 of %2: the unit is not "
                          "connected; it goes on when a unit of that name is back.")
                           .arg(m_send->Current() + 1)
                           .arg(m_send->Total()));
    }
    Pump();
}

void LineSending::OnUnitBack() {
    if (!m_send) return;
    m_send->OnUnitBack();
    if (m_send->Running()) {
        m_hooks.notice(tr("[Kestrune] Sending goes on at line %1 of %2.")
                           .arg(m_send->Current() + 1)
                           .arg(m_send->Total()));
    }
    Pump();
}

void LineSending::Cancel() {
    if (!m_send) return;
    m_send->Cancel();
    Pump();
}

void LineSending::EndAtOnce() {
    m_wake.stop();
    m_send.reset();
}

void LineSending::Pump() {
    if (!m_send) return;
    // One reading of the clock serves the whole pass, so time-outs, hand-over and the wait below
    // agree.
    const PacedSend::Clock::time_point now = PacedSend::Clock::now();
    m_send->OnTime(now);
    // At most one line is with the writer, so this hands over one line at most.
    while (const std::optional<std::size_t> next = m_send->Next(now)) {
        std::string bytes = m_send->Line(*next);
        // This hook gets the line without its CR. m_send counts the line as handed over before the
        // send hook runs.
        m_hooks.lineSent(bytes);
        bytes.push_back('\r');
        m_send->OnHandedOver(now);
        m_hooks.send(std::move(bytes));
    }
    if (!m_send->Running()) {
        Finish();
        return;
    }
    m_hooks.progressed();
    if (const std::optional<PacedSend::Clock::time_point> at = m_send->NextDeadline()) {
        // Rounded up, since a wake before the deadline would be for nothing: 0.4 ms left gives 1,
        // not 0. Waits over a minute go in steps: with 90 s left the timer fires after 60, and
        // Pump() sets it again for the other 30.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now);
        m_wake.start(static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60000)));
    } else {
        m_wake.stop();
    }
}

QString LineSending::EndNotice() const {
    const std::size_t total = m_send->Total();
    const std::size_t line = m_send->StoppedAt().value_or(0) + 1;
    switch (m_send->GetOutcome()) {
        case PacedSend::Outcome::Done:
            // A quick command is often one line.
            if (total == 1) return tr("[Kestrune] Sent 1 line.");
            return tr("[Kestrune] Sent %1 lines.").arg(total);
        case PacedSend::Outcome::Cancelled:
            return tr("[Kestrune] Sending cancelled: %1 of %2 lines sent.")
                .arg(m_send->Written())
                .arg(total);
        case PacedSend::Outcome::NotTaken:
            return tr("[Kestrune] Sending stopped at line %1 of %2: the unit did not take it.")
                .arg(line)
                .arg(total);
        case PacedSend::Outcome::NoReply: {
            const PacingRule& rule = m_send->Pacer().Rule();
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(rule.replyTimeout).count();
            if (m_send->Pacer().AwaitingEcho()) {
                return tr("[Kestrune] Sending stopped at line %1 of %2: its echo did not arrive "
                          "within %3 s.")
                    .arg(line)
                    .arg(total)
                    .arg(seconds);
            }
            // All four values go in through one arg() call, so a prompt that itself holds "%4" is
            // shown as it is; chained calls would fill it in.
            return tr("[Kestrune] Sending stopped at line %1 of %2: the prompt \"%3\" did not "
                      "arrive within %4 s.")
                .arg(QString::number(line), QString::number(total),
                     Latin1(rule.prompt.value_or(std::string())), QString::number(seconds));
        }
        case PacedSend::Outcome::Running:
            break;
    }
    return {};
}

void LineSending::Finish() {
    m_wake.stop();
    // The notice is worded from m_send, so it comes before the reset. The hooks run after it, so
    // Active() is already false in them and `ended` can start the next send.
    const QString notice = EndNotice();
    qCDebug(lcUi) << "send ended after" << m_send->Written() << "lines";
    m_send.reset();
    m_hooks.notice(notice);
    m_hooks.ended();
}
