// A read-only, multi-line text field that holds at most a set number of characters, counted as
// received (a carriage return and a line feed are one character each). Text that would carry it
// past its limit is cut off. Line ends show as line breaks: CR LF, a lone LF or a lone CR each
// start a new line, also when a CR and its LF arrive in separate pieces.
//
// The held text changes at once; the picture follows at most once per display frame, so a
// stream of appends costs one layout per frame, and not at all while the window is minimized.
// Appending keeps the user's selection, and the view follows new text only while it is scrolled to
// the bottom.
//
// For assistive technology the field is a read-only text whose whole text can be read; new text
// is reported politely: the first insertion after a quiet interval at once, and under a stream
// one report per interval (a second) carrying what came meanwhile, its last part when it is long.
#pragma once

#include <QAccessible>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <string_view>
#include <vector>

class OutputField : public QPlainTextEdit {
public:
    explicit OutputField(QWidget* parent = nullptr);

    void LimitText(int maxCharacters);
    int GetWindowTextLength() const { return static_cast<int>(m_text.size()); }
    // The text as held, line ends as received; notices are not part of it.
    const QString& GetWindowText() const { return m_text; }
    void SetWindowText(const QString& text);

    // Puts the caret after the last character (the view follows as the field's rule says).
    void SetCaretToEnd();
    // Inserts at the caret; what would pass the limit is dropped. Only SetCaretToEnd precedes
    // it in this program, so the held text grows at its end.
    void ReplaceSel(const QString& text);
    // Appends each piece of Latin-1 text in order, as one edit, the field being emptied before a
    // piece whenever it holds more than `emptiedAbove` characters. Zero bytes are fill: neither
    // held nor shown, and what follows them is text like any other. Only the pieces that stay
    // are converted, so a large batch costs little more than its last 64000 characters.
    void AppendPieces(const std::vector<std::string_view>& received, int emptiedAbove);

    // True while the field has the focus because the user tabbed into it.
    bool FocusCameByKeyboard() const { return m_focusByKeyboard; }

    // Shows a line of the program's own, set apart from the unit's text (not held, not counted).
    void AppendNotice(const QString& notice);

    // How often, at most, new text is reported to assistive technology (tests shorten or
    // lengthen it); a report held back goes out when the new interval allows.
    void SetAnnounceInterval(int milliseconds);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The accessibility filter's hook: the toolkit's report of an insertion into an output field
    // goes no further, the field reports its new text itself.
    static bool TakeAccessibleInsert(QAccessibleEvent* event);
    // Text put into the picture at `position`, for the next report.
    void HoldInsert(int position, const QString& text);
    void AnnounceHeld();
    void ScheduleViewUpdate();
    void UpdateView();
    void ShowHeldText();
    // A minimized or closed window shows nothing: its picture waits until it is back.
    bool ViewIsOutOfSight() const;

    QString m_text;
    int m_limit = 30000;
    qsizetype m_shownLength = 0;  // characters of m_text already in the picture
    bool m_viewCleared = false;
    bool m_lastShownWasCarriageReturn = false;
    bool m_lastShownEndsLine = true;
    bool m_focusByKeyboard = false;
    bool m_viewWaitsForSight = false;
    bool m_flooded = false;  // the last picture brought more than a screenful
    QTimer m_viewUpdate;
    QElapsedTimer m_lastViewUpdate;
    int m_announceIntervalMs = 1000;
    QElapsedTimer m_lastAnnounced;
    QTimer m_announce;
    bool m_holding = false;
    int m_heldEnd = 0;   // where the held text ends in the picture
    QString m_heldText;  // its last part, as much as one report carries
};
