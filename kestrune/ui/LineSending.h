// Drives one paced send of many lines from a terminal window: hands each line to the unit's
// writer when the pace allows, follows the writer's reports and the unit's coming and going,
// and wakes itself with a timer for delays and reply time-outs. Everything runs on the window's
// thread, between other events, so the window stays responsive and replies show as they come.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pacing/PacedSend.h"
#include "unit/SendFailureObserver.h"

class LineSending : public QObject {
    Q_DECLARE_TR_FUNCTIONS(LineSending)

public:
    struct Hooks {
        std::function<void(const std::string& line)> lineSent;  // handed to the writer
        std::function<void()> progressed;
        std::function<void(const QString& notice)> notice;
        std::function<void()> ended;
        // Hands one line, with its CR, to the unit's writer.
        std::function<void(std::string bytes)> send;
    };

    explicit LineSending(Hooks hooks);

    bool Active() const { return m_send.has_value(); }
    // Nullptr when no send runs.
    const PacedSend* Current() const { return m_send ? &*m_send : nullptr; }

    void Start(std::vector<std::string> lines, PacingRule pacing);
    void OnWritten();
    void OnNotWritten(SendFailure reason);
    void OnReceived(std::string_view bytes);
    void OnUnitGone();
    void OnUnitBack();
    void Cancel();
    // The window closes: no further line goes, and nothing is reported.
    void EndAtOnce();

private:
    void Pump();
    void Finish();
    QString EndNotice() const;

    Hooks m_hooks;
    std::optional<PacedSend> m_send;
    QTimer m_wake;
};
