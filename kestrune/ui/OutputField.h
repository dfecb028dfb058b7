// A read-only, multi-line text field that holds at most a set number of characters, counted as
// received (a carriage return and a line feed are one character each). Text that would carry it
// past its limit is cut off; or, with a scrollback, it keeps a number of lines, dropping the
// oldest whole lines. Line ends show as line breaks: CR LF, a lone LF or a lone CR each start a
// new line, also when a CR and its LF arrive in separate pieces. Long lines wrap at the width.
//
// What it holds is the received bytes themselves (output/OutputLines); only the lines in sight
// are laid out and painted, so a million lines cost about their bytes, and a stream costs the
// scan for line ends plus at most one picture per display frame (none while minimized).
// Appending keeps the user's selection, and the view follows new text only while it is scrolled
// to the bottom (and not held, as while the user searches).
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

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/CaptureText.h"
#include "output/OutputLines.h"
#include "output/ReceivedBytes.h"
#include "ui/OutputHighlight.h"

class Announcer;
class HexView;

class OutputField : public QAbstractScrollArea {
    Q_DECLARE_TR_FUNCTIONS(OutputField)

public:
    explicit OutputField(QWidget* parent = nullptr);
    ~OutputField() override;

    // Room around the text, as a text document has.
    static constexpr int kTextMargin = 4;

    void LimitText(int maxCharacters);
    int GetWindowTextLength() const;
    // The text as held, line ends as received; notices are not part of it.
    QString GetWindowText() const;
    void SetWindowText(const QString& text);

    // Puts the caret after the last character (the view follows as the field's rule says).
    void SetCaretToEnd();
    // Inserts at the caret; what would pass the limit is dropped. Only SetCaretToEnd precedes
    // it in this program, so the held text grows at its end.
    void ReplaceSel(const QString& text);
    // Appends each piece of Latin-1 text in order, as one edit, the field being emptied before a
    // piece whenever it holds more than `emptiedAbove` characters. Zero bytes are fill: held
    // with the bytes but not shown, and what follows them is text like any other.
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
    const ReceivedBytes& Received() const { return m_lines.Bytes(); }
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
    void CatchUp() {
        UpdateView(true);
        BarNow();
    }
    // True while more than a screenful comes with each picture: nobody reads along then, and
    // the pictures come ten times a second.
    bool Flooded() const { return m_flooded; }
    // While held, new text never scrolls the view (a search is reading it).
    void HoldView(bool held) { m_viewHeld = held; }
    // Changes whenever the picture's text does (a search of it stays good while it does not).
    quint64 PictureRevision() const { return m_pictureRevision; }
    // Called whenever the picture's text changed (new text, a notice, emptied).
    void OnPictureChanged(std::function<void()> changed) { m_pictureChanged = std::move(changed); }

    // The picture's text: the unit's lines and the notices, each line end one '\n'. Positions
    // and line numbers count in it, from the first line held.
    QString toPlainText() const;
    qsizetype CharacterCount() const;
    QString TextBetween(qsizetype start, qsizetype end) const;
    // Lines shown, the last (still open, empty after a line end) included.
    int LineCount() const;
    QString LineText(int line) const;
    qsizetype LinePosition(int line) const;
    // The line that holds `position`, its line end included.
    int LineOfPosition(qsizetype position) const;
    bool IsNoticeLine(int line) const;

    // The caret and the selection, which runs from the anchor to the caret.
    qsizetype CaretPosition() const;
    qsizetype AnchorPosition() const;
    qsizetype SelectionStart() const { return std::min(CaretPosition(), AnchorPosition()); }
    qsizetype SelectionEnd() const { return std::max(CaretPosition(), AnchorPosition()); }
    bool HasSelection() const { return m_anchor != m_caret; }
    QString SelectedText() const;
    int CaretLine() const { return LineOfPosition(CaretPosition()); }
    int CaretColumn() const {
        return static_cast<int>(CaretPosition() - LinePosition(CaretLine()));
    }
    // Selects from `anchor` to `caret` (only moves the caret when they are equal) and scrolls
    // the caret into view as far as it takes.
    void Select(qsizetype anchor, qsizetype caret);
    void SelectAll();
    // The selection to the clipboard.
    void Copy() const;

    // In the viewport's coordinates: the position nearest `point`, and where a character is
    // painted (empty when out of sight).
    qsizetype PositionAt(const QPoint& point) const;
    QRect CharacterRect(qsizetype position) const;
    int FirstVisibleLine() const;
    int LastVisibleLine() const;
    // Scrolls as far as it takes for `position` to be in sight.
    void ScrollToPosition(qsizetype position);

    // Where `term` begins in the picture's text, in order.
    std::vector<qsizetype> Find(const QString& term, bool matchCase) const;
    // Marks the matches at `starts` (ascending, `length` characters each), the one at
    // `current` apart; `starts` must stay as it is until the marks change. nullptr: none.
    void SetFindMarks(const std::vector<qsizetype>* starts, qsizetype length, qsizetype current);
    // The highlight rules' colours in a line, as painted.
    QList<QTextLayout::FormatRange> HighlightsOfLine(int line) const;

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
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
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
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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

    // Appends bytes as received; `arrivedMs` < 0: now.
    void Keep(std::string_view bytes, std::int64_t arrivedMs);
    void Empty();
    void KeepScrollback();
    // The stamp the gutter shows beside a line; empty for a notice or a line not yet begun.
    QString StampOfLine(std::uint64_t line) const;
    void AskWhereToSave();
    int GutterWidth() const;
    void ScheduleViewUpdate();
    // `now`: also while out of sight, and before the frame is due.
    void UpdateView(bool now = false);
    // A minimized or closed window shows nothing: its picture waits until it is back.
    bool ViewIsOutOfSight() const;

    // Laying out: a line's layout at the viewport's width, kept for the lines in sight.
    struct LaidOut {
        std::unique_ptr<QTextLayout> layout;
        int height = 0;
    };
    const LaidOut& Layout(std::uint64_t line) const;
    void ForgetLayouts();
    QString PictureLine(std::uint64_t line) const;
    int TextWidth() const;
    int LineSpacing() const;
    // The scroll bar counts lines; its end shows the last ones.
    void UpdateScrollRange();
    int ScrollMaximum() const;
    // The bar as the view is now, also while it follows a flood only now and then.
    void BarNow();
    std::uint64_t TopLine() const;
    // The line under `y` of the viewport and its top; the last in sight past the bottom.
    std::uint64_t LineAtY(int y, int* top) const;
    int LineTop(std::uint64_t line) const;  // from the viewport's top; -1 when above or below
    std::uint64_t PositionAtPoint(const QPoint& point) const;
    // Moves the caret (the anchor with it unless `extend`), as the user did.
    void MoveCaret(std::uint64_t to, bool extend);
    void CaretIntoView();
    void NoteSelectionChanged();
    std::uint64_t Absolute(qsizetype position) const;
    qsizetype Relative(std::uint64_t position) const;
    std::uint64_t VisualLineMove(std::uint64_t from, int lines) const;
    std::uint64_t WordMove(std::uint64_t from, bool forward) const;
    void SelectWordOrLine(std::uint64_t at, bool line);
    void CopyTo(QClipboard::Mode mode) const;

    OutputLines m_lines;
    std::size_t m_scrollbackLines = 0;
    int m_limit = 30000;
    HexView* m_hexView = nullptr;
    quint64 m_pictureRevision = 1;
    std::vector<OutputHighlight> m_highlights;
    QAction* m_hexAction = nullptr;
    QList<QAction*> m_windowActions;
    std::function<void()> m_beforeMenu;

    // The picture: what of the lines it shows, and where the user is in it.
    std::uint64_t m_shownEnd = 0;  // positions up to here are in the picture
    std::uint64_t m_shownEndLine = 0;
    bool m_shownEmptied = false;  // emptied since the last picture
    bool m_shownDropped = false;  // old lines dropped since the last picture
    std::uint64_t m_topLine = 0;
    std::uint64_t m_anchor = 0;
    std::uint64_t m_caret = 0;
    bool m_caretShown = true;  // the blink's phase
    int m_blinkTimer = 0;
    int m_dragTimer = 0;
    QPoint m_dragAt;
    bool m_dragging = false;
    QElapsedTimer m_lastDoubleClick;
    QPoint m_doubleClickAt;
    const std::vector<qsizetype>* m_marks = nullptr;
    qsizetype m_markLength = 0;
    qsizetype m_currentMark = -1;
    mutable std::unordered_map<std::uint64_t, LaidOut> m_layouts;
    int m_layoutWidth = -1;

    bool m_focusByKeyboard = false;
    bool m_viewWaitsForSight = false;
    bool m_flooded = false;  // the last picture brought more than a screenful
    bool m_viewHeld = false;
    bool m_followsEnd = true;  // the view was last left at the bottom
    bool m_settingRange = false;
    QElapsedTimer m_barShown;
    QTimer m_barCatchUp;
    QTimer m_viewUpdate;
    QElapsedTimer m_lastViewUpdate;
    int m_announceIntervalMs = 1000;
    QElapsedTimer m_lastAnnounced;
    QElapsedTimer m_lastChange;
    QTimer m_announce;
    bool m_reportPending = false;
    bool m_emptiedSinceReport = false;
    qsizetype m_reportedLength = 0;  // of the picture, as last reported
    QString m_unspoken;              // the last part of the text that came since the last report
    int m_userMoves = 0;             // inside a key or mouse event of the user's
    // Taken in turn: a screen reader reads an announcement's text when it handles the report,
    // which may be after the next one was made.
    std::array<std::unique_ptr<Announcer>, 4> m_announcers;
    std::size_t m_nextAnnouncer = 0;
    QAction* m_announceAction = nullptr;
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
