// A read-only, multi-line text field that holds at most a set number of characters, counted as
// received (a carriage return and a line feed are one character each). Text that would carry it
// past its limit is cut off. Line ends show as line breaks: CR LF, a lone LF or a lone CR each
// start a new line, also when a CR and its LF arrive in separate pieces.
//
// The held text changes at once; the picture follows once the events queued at that moment have
// been handled, so a burst of small appends costs one layout rather than one per append.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

class OutputField : public QPlainTextEdit {
public:
    explicit OutputField(QWidget* parent = nullptr);

    void LimitText(int maxCharacters);
    int GetLimitText() const { return m_limit; }
    int GetWindowTextLength() const { return static_cast<int>(m_text.size()); }
    // The text as held, line ends as received.
    const QString& GetWindowText() const { return m_text; }
    void SetWindowText(const QString& text);

    // Puts the caret after the last character and scrolls it into view.
    void SetCaretToEnd();
    // Inserts at the caret; what would pass the limit is dropped. Only SetCaretToEnd precedes
    // it in this program, so the held text grows at its end.
    void ReplaceSel(const QString& text);

private:
    void UpdateView();

    QString m_text;
    int m_limit = 30000;
    qsizetype m_shownLength = 0;  // characters of m_text already in the picture
    bool m_viewCleared = false;
    bool m_lastShownWasCarriageReturn = false;
    QTimer m_viewUpdate;
};
