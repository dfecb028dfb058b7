// A read-only, multi-line text field that holds at most a set number of characters, counted as
// received (a carriage return and a line feed are one character each). Text that would carry it
// past its limit is cut off. Line ends show as line breaks: CR LF, a lone LF or a lone CR each
// start a new line, also when a CR and its LF arrive in separate pieces.
//
// The held text changes at once; the picture follows at most once per display frame, so a
// stream of appends costs one layout per frame, and not at all while the window is minimized.
// Appending keeps the user's selection, and the view follows new text only while it is scrolled to
// the bottom (and not held, as while the user searches).
//
// Each received line keeps the time its first character arrived; a gutter beside the text shows
// it on request, so the stamps are never part of the text itself.
//
// For assistive technology the field is a read-only text whose whole text can be read; new text
// is reported politely: the first insertion after a quiet interval at once, and under a stream
// one report per interval (a second) carrying what came meanwhile, its last part when it is long.
#pragma once

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

class OutputField : public QPlainTextEdit {
    Q_DECLARE_TR_FUNCTIONS(OutputField)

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
    // `arrivedMs` holds when each piece arrived (milliseconds since the epoch), one per piece;
    // empty means now.
    void AppendPieces(const std::vector<std::string_view>& received, int emptiedAbove,
                      const std::vector<std::int64_t>& arrivedMs = {});

    // True while the field has the focus because the user tabbed into it.
    bool FocusCameByKeyboard() const { return m_focusByKeyboard; }

    // Shows a line of the program's own, set apart from the unit's text (not held, not counted).
    void AppendNotice(const QString& notice);

    // How often, at most, new text is reported to assistive technology (tests shorten or
    // lengthen it); a report held back goes out when the new interval allows.
    void SetAnnounceInterval(int milliseconds);

    // Shows the picture of everything held now, without waiting for the next frame.
    void CatchUp() { ShowHeldText(); }
    // While held, new text never scrolls the view (a search is reading it).
    void HoldView(bool held) { m_viewHeld = held; }
    // Called whenever the picture's text changed (new text, a notice, emptied).
    void OnPictureChanged(std::function<void()> changed) { m_pictureChanged = std::move(changed); }

    // The time stamp gutter: off by default.
    void ShowTimeStamps(bool shown);
    bool TimeStampsShown() const { return m_stampsAction->isChecked(); }
    // The stamps of the lines in the picture, top to bottom, as shown ("" for a line without
    // one, such as a notice).
    QStringList ShownTimeStamps() const;
    // Paints the gutter's part of `event`.
    void PaintTimeStamps(QWidget* gutter, const QRect& area);

    // The context menu's actions; Find and Show time stamps also work by their keys anywhere in
    // the window. Find only asks: whoever shows the find bar connects to it.
    QAction* FindAction() const { return m_findAction; }
    QAction* TimeStampsAction() const { return m_stampsAction; }
    QAction* ClearAction() const { return m_clearAction; }
    QAction* SaveAction() const { return m_saveAction; }
    // The file name "Save output as..." proposes, asked for each time the dialog opens.
    void ProposeSaveName(std::function<QString()> name) { m_saveName = std::move(name); }
    // Writes the held text to `path`, as received; false and a reason when it could not.
    bool SaveHeldText(const QString& path, QString& reason) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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
    // Notes the lines that begin in the held text from `from` on as arrived at `arrivedMs`.
    void NoteLineStarts(qsizetype from, qint64 arrivedMs);
    void AskWhereToSave();
    int GutterWidth() const;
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
    bool m_viewHeld = false;
    bool m_followsEnd = true;  // the view was last left at the bottom
    QTimer m_viewUpdate;
    QElapsedTimer m_lastViewUpdate;
    int m_announceIntervalMs = 1000;
    QElapsedTimer m_lastAnnounced;
    QTimer m_announce;
    bool m_holding = false;
    int m_heldEnd = 0;   // where the held text ends in the picture
    QString m_heldText;  // its last part, as much as one report carries
    // Lines of the held text not yet in the picture: where each begins, and when it arrived.
    std::deque<std::pair<qsizetype, qint64>> m_unshownLineStarts;
    std::function<void()> m_pictureChanged;
    std::function<QString()> m_saveName;
    QWidget* m_gutter = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_stampsAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_saveAction = nullptr;
};
