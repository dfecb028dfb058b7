#include "ui/TerminalStatus.h"

#include <QSizePolicy>

#include "ui/PlainTextBoxes.h"

namespace {

// A few times a second: figures that change faster cannot be read anyway.
constexpr int kRefreshMs = 250;

}  // namespace

QString TerminalStatusText(const TerminalFigures& figures, const QDateTime& now) {
    const QString since = figures.since.date() == now.date()
                              ? figures.since.toString(QStringLiteral("HH:mm:ss"))
                              : figures.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text = (figures.connected ? TerminalStatus::tr("Connected since %1")
                                      : TerminalStatus::tr("Disconnected since %1"))
                       .arg(since);
    text += (figures.linesSent == 1 ? TerminalStatus::tr("  |  %1 bytes received  |  1 line sent")
                                          .arg(figures.bytesReceived)
                                    : TerminalStatus::tr("  |  %1 bytes received  |  %2 lines sent")
                                          .arg(figures.bytesReceived)
                                          .arg(figures.linesSent));
    if (figures.capturing) {
        // A line of its own: a file name is long, and the window may be narrow.
        text += TerminalStatus::tr("\nCapturing to %1 (%2 bytes)")
                    .arg(figures.captureName, QString::number(figures.captureSize));
    }
    return text;
}

TerminalStatus::TerminalStatus(const TerminalFigures& figures, QWidget* parent)
    : QLabel(parent), m_figures(figures) {
    setObjectName(QStringLiteral("statusLine"));
    // A long file name must not widen the window: the line is cut at the window's edge, and
    // the tool tip has all of it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
    // Without it the tool tip, the same text again, would be read as the description.
    setAccessibleDescription(
        tr("The connection, the bytes received, the lines sent and the "
           "capture file"));
    connect(&m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
}

void TerminalStatus::Refresh() {
    const QString text = TerminalStatusText(m_figures, QDateTime::currentDateTime());
    if (text != this->text()) {
        setText(text);
        setToolTip(PlainToolTip(text));
    }
}

void TerminalStatus::showEvent(QShowEvent* event) {
    Refresh();
    m_refresh.start(kRefreshMs);
    QLabel::showEvent(event);
}

void TerminalStatus::hideEvent(QHideEvent* event) {
    m_refresh.stop();
    QLabel::hideEvent(event);
}
