// The row that shows a send of many lines under way: "Line k of N", a progress bar and Cancel.
#pragma once

#include <QCoreApplication>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class SendProgress : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(SendProgress)

public:
    explicit SendProgress(QWidget* parent);

    // `current` counts from 1; `written` lines are done.
    void Show(std::size_t current, std::size_t total, std::size_t written, bool paused);
    QPushButton* CancelButton() const { return m_cancel; }
    QString Text() const;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
