// The status line under a terminal's input: whether the unit is connected and since when, the
// bytes received, the lines the unit took, and while capturing the file's name and size. The
// terminal keeps the figures; a timer shows them a few times a second, never per block.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <cstdint>

struct TerminalFigures {
    bool connected = true;
    QDateTime since;  // of the connection state
    std::uint64_t bytesReceived = 0;
    std::uint64_t linesSent = 0;
    bool capturing = false;
    QString captureName;  // without its folder
    std::uint64_t captureSize = 0;
};

// The line's text (a second line while capturing); the day is named only when `since` is not on
// `now`'s day.
QString TerminalStatusText(const TerminalFigures& figures, const QDateTime& now);

class TerminalStatus : public QLabel {
    Q_DECLARE_TR_FUNCTIONS(TerminalStatus)

public:
    // `figures` lives as long as the status line (the terminal owns both).
    TerminalStatus(const TerminalFigures& figures, QWidget* parent);

    // Shows the figures now (the timer does so on its own while the line is visible).
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TerminalFigures& m_figures;
    QTimer m_refresh;
};
