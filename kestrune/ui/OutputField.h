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
// For assistive technology the field is a read-only text whose whole text can be read and
// reviewed with the caret (by character, word, line and page, selecting with Shift); typing
// changes nothing. Its text changes are reported at most once per interval (a second): the first
// after a quiet interval at once, under a stream one report carrying what came meanwhile, an
// emptied field as one removal, so that a listener's copy of the text always matches. New text
// is also spoken (its latest lines) wherever the focus is, unless the user silences it; the
// caret is reported only as the user moves it.
#pragma once

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/CaptureText.h"
#include "output/ReceivedBytes.h"
#include "ui/OutputHighlight.h"

class Announcer;
class HexView;
class OutputHighlighter;

class OutputField : public QPlainTextEdit {
    Q_DECLARE_TR_FUNCTIONS(OutputField)

public:
    explicit OutputField(QWidget* parent = nullptr);
    ~OutputField() override;

    void LimitText(int maxCharacters);
    int GetWindowTextLength() const { return static_cast<int>(m_text.size() - m_textBegin); }
    // The text as held, line ends as received; notices are not part of it.
    QString GetWindowText() const { return m_textBegin == 0 ? m_text : m_text.mid(m_textBegin); }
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

    // Keeps `lines` lines (at most kMaxScrollbackLines), dropping the oldest whole lines, in
    // place of the character limit and emptying; 0 goes back to those.
    static constexpr std::size_t kMaxScrollbackLines = 1000000;
    void SetScrollbackLines(std::size_t lines);
    std::size_t ScrollbackLines() const { return m_scrollbackLines; }
    // The bytes held, as received (zero bytes included), with their arrival times: what the
    // hex view shows. Empties and drops lines with the text.
    const ReceivedBytes& Received() const { return m_received; }
    // Colours what the rules match in the text view, now and as text arrives (a rule later in
    // the list wins where two match); none by default. Only the picture changes.
    void SetHighlights(std::vector<OutputHighlight> rules);

    // The hex view in place of the text (Ctrl+H anywhere in the window): off by default. The
    // window offers HexAction() in the context menu, among its own actions.
    void ShowHex(bool shown);
    bool HexShown() const { return m_hexAction->isChecked(); }
    QAction* HexAction() const { return m_hexAction; }
    HexView* Hex() const { return m_hexView; }

    // True while the field has the focus because the user tabbed into it.
    bool FocusCameByKeyboard() const { return m_focusByKeyboard; }

    // Shows a line of the program's own, set apart from the unit's text (not held, not counted).
    void AppendNotice(const QString& notice);

    // How often, at most, new text is reported to assistive technology (tests shorten or
    // lengthen it); a report held back goes out when the new interval allows.
    void SetAnnounceInterval(int milliseconds);
    // Speaks `text` to a screen reader now, whether new text is announced or not.
    void Announce(const QString& text);
    // Whether new text is spoken; on by default, per field.
    bool AnnouncesNewText() const;
    QAction* AnnounceAction() const { return m_announceAction; }
    // Whether `object` speaks for this field.
    bool IsAnnouncer(const QObject* object) const;

    // Shows the picture of everything held now, without waiting for the next frame.
    void CatchUp() { ShowHeldText(true); }
    // While held, new text never scrolls the view (a search is reading it).
    void HoldView(bool held) { m_viewHeld = held; }
    // Changes whenever the picture's text does (a search of it stays good while it does not).
    quint64 PictureRevision() const { return m_pictureRevision; }
    // Called whenever the picture's text changed (new text, a notice, emptied).
    void OnPictureChanged(std::function<void()> changed) { m_pictureChanged = std::move(changed); }

    // The time stamp gutter: off by default.
    void ShowTimeStamps(bool shown);
    bool TimeStampsShown() const { return m_stampsAction->isChecked(); }
    // What the gutter shows: local time HH:MM:SS.mmm (the default), UTC HH:MM:SS.mmmZ, or the
    // seconds since the previous line began, +SSSSS.mmm. Also chosen in the context menu.
    void SetStampKind(LineStamps kind);
    LineStamps StampKind() const { return m_stampKind; }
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
    // Actions of the window's own, at the context menu's end; `beforeShow` runs each time the
    // menu opens (to show them or not).
    void AddMenuActions(QList<QAction*> actions, std::function<void()> beforeShow);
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
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Paints the focus mark over the frame.
    bool event(QEvent* event) override;

private:
    // The accessibility filter's hook: the toolkit's reports of an output field's text changes
    // go no further (the field reports them itself), nor its caret moves that the user did not
    // make.
    static bool TakeAccessibleUpdate(QAccessibleEvent* event);
    // The picture changed: `inserted` was appended (after emptying it when `emptied`).
    void NotePictureChange(const QString& inserted, bool emptied);
    // `heldBack`: text came within the interval, as under a stream.
    void ReportChanges(bool heldBack);

    // Keeps a block's bytes (appended to the text from `from` on, fill left out when `hadFill`)
    // and notes the lines it begins.
    void KeepReceived(std::string_view bytes, bool hadFill, qsizetype from, qint64 arrivedMs);
    // Text appended from `from` on after a notice that broke the unit's line begins a line of
    // the picture, stamped as one.
    void NoteLineAfterNotice(qsizetype from, qint64 arrivedMs);
    // Notes the lines that begin in the held text from `from` on as arrived at `arrivedMs`.
    void NoteLineStarts(qsizetype from, qint64 arrivedMs);
    void AskWhereToSave();
    int GutterWidth() const;
    void ScheduleViewUpdate();
    void UpdateView();
    // `whole`: all the text held, never only a flood's last lines.
    void ShowHeldText(bool whole = false);
    // The user looks: a flood's last lines give way to the whole text.
    void ShowWholePicture();
    // Where the lines a flood shows of itself begin in the held text.
    qsizetype TailStart() const;
    // A minimized or closed window shows nothing: its picture waits until it is back.
    bool ViewIsOutOfSight() const;

    // Drops the oldest whole lines past the scrollback, from the bytes, the text and the picture.
    void KeepScrollback();
    void KeepPictureScrollback();
    void NoteReceivedChange();

    QString m_text;
    // Where the held text begins in m_text: a scrollback's dropped lines are given back in bulk,
    // not moved out one take at a time.
    qsizetype m_textBegin = 0;
    ReceivedBytes m_received;
    std::size_t m_scrollbackLines = 0;
    HexView* m_hexView = nullptr;
    quint64 m_pictureRevision = 1;
    OutputHighlighter* m_highlighter = nullptr;
    QAction* m_hexAction = nullptr;
    QList<QAction*> m_windowActions;
    std::function<void()> m_beforeMenu;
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
    QElapsedTimer m_lastChange;
    QTimer m_announce;
    bool m_reportPending = false;
    bool m_emptiedSinceReport = false;
    int m_reportedLength = 0;  // of the picture, as last reported
    QString m_unspoken;        // the last part of the text that came since the last report
    int m_userMoves = 0;       // inside a key or mouse event of the user's
    // Taken in turn: a screen reader reads an announcement's text when it handles the report,
    // which may be after the next one was made.
    std::array<std::unique_ptr<Announcer>, 4> m_announcers;
    std::size_t m_nextAnnouncer = 0;
    QAction* m_announceAction = nullptr;
    // Where each line of the held text begins (counted from the first character held since the
    // field was last emptied), and when it arrived.
    std::deque<std::pair<qint64, qint64>> m_lineStarts;
    std::vector<std::size_t> m_blockLineStarts;  // reused for each block
    qint64 m_textBase = 0;          // characters of the text dropped from its start (scrollback)
    qint64 m_msBeforeText = -1;     // when the line before the held text began
    bool m_picturePartial = false;  // the picture shows a flood's last lines only
    bool m_noticeShown = false;     // since the picture was last begun again

    // A notice came inside the unit's last line shown.
    bool m_noticeBrokeLine = false;
    QTimer m_completePicture;
    std::function<void()> m_pictureChanged;
    std::function<QString()> m_saveName;
    QWidget* m_gutter = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_stampsAction = nullptr;
    LineStamps m_stampKind = LineStamps::Local;
    QList<QAction*> m_stampKindActions;  // one per kind, in the menu's "Time stamps as"
    QAction* m_clearAction = nullptr;
    QAction* m_saveAction = nullptr;
};
