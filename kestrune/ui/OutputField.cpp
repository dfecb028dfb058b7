#include "ui/OutputField.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <string>

#include "ui/AccessibleUpdates.h"

namespace {

// One picture per frame of a 60 Hz display at most.
constexpr qint64 kFrameMs = 16;
// While more than a screenful arrives per picture nobody reads along: every other frame will do.
constexpr qint64 kFloodFrameMs = 33;
constexpr qsizetype kFloodCharacters = 4096;
// What one report to assistive technology carries at most: a stream's last lines, a summary a
// listener can take in, not a screenful.
constexpr qsizetype kAnnouncedCharacters = 1000;

// Latin-1 text needs no shaping, and shaping is most of what laying out a line costs.
QFont Unshaped(QFont font) {
    font.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

}  // namespace

OutputField::OutputField(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Read-only: Tab moves on to the next control, as in a dialog's edit control.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(Unshaped(font()));
    m_viewUpdate.setSingleShot(true);
    connect(&m_viewUpdate, &QTimer::timeout, this, [this] { UpdateView(); });
    m_announce.setSingleShot(true);
    connect(&m_announce, &QTimer::timeout, this, [this] { AnnounceHeld(); });
    InstallAccessibleUpdateFilter(&OutputField::TakeAccessibleInsert);
}

bool OutputField::TakeAccessibleInsert(QAccessibleEvent* event) {
    return dynamic_cast<OutputField*>(event->object()) != nullptr;
}

void OutputField::HoldInsert(int position, const QString& text) {
    if (!AccessibleUpdatesWanted()) {
        return;
    }
    // Insertions come at the end, one after the other: only the last part is ever reported.
    m_holding = true;
    m_heldEnd = position + static_cast<int>(text.size());
    m_heldText += text;
    if (m_heldText.size() > kAnnouncedCharacters) {
        m_heldText = m_heldText.right(kAnnouncedCharacters);
    }
    if (m_announce.isActive()) {
        return;
    }
    const qint64 since =
        m_lastAnnounced.isValid() ? m_lastAnnounced.elapsed() : m_announceIntervalMs;
    if (since >= m_announceIntervalMs) {
        AnnounceHeld();
    } else {
        m_announce.start(static_cast<int>(m_announceIntervalMs - since));
    }
}

void OutputField::AnnounceHeld() {
    m_announce.stop();
    if (!m_holding) {
        return;
    }
    const QString text = m_heldText;
    const int position = m_heldEnd - static_cast<int>(text.size());
    m_holding = false;
    m_heldText.clear();
    m_lastAnnounced.start();
    QAccessibleTextInsertEvent event(this, position, text);
    PassAccessibleUpdateOn(&event);
}

void OutputField::SetAnnounceInterval(int milliseconds) {
    m_announceIntervalMs = milliseconds;
    if (m_announce.isActive()) {
        m_announce.stop();
        const qint64 since = m_lastAnnounced.elapsed();
        if (since >= m_announceIntervalMs) {
            AnnounceHeld();
        } else {
            m_announce.start(static_cast<int>(m_announceIntervalMs - since));
        }
    }
}

void OutputField::focusInEvent(QFocusEvent* event) {
    m_focusByKeyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPlainTextEdit::focusInEvent(event);
}

void OutputField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange &&
        (font().styleStrategy() & QFont::PreferNoShaping) == 0) {
        setFont(Unshaped(font()));
    }
}

void OutputField::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    // Installing again is harmless: a filter is installed once per object.
    window()->installEventFilter(this);
    if (m_viewWaitsForSight) {
        ScheduleViewUpdate();
    }
}

bool OutputField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && m_viewWaitsForSight &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show)) {
        ScheduleViewUpdate();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

bool OutputField::ViewIsOutOfSight() const {
    const QWidget* top = window();
    // A field never shown (being built, or in a test) keeps its picture current.
    return top->isMinimized() ||
           (top->isHidden() && top->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void OutputField::LimitText(int maxCharacters) { m_limit = maxCharacters; }

void OutputField::SetWindowText(const QString& text) {
    m_text.clear();
    m_shownLength = 0;
    m_viewCleared = true;
    ScheduleViewUpdate();
    ReplaceSel(text);
}

void OutputField::SetCaretToEnd() { ScheduleViewUpdate(); }

void OutputField::ReplaceSel(const QString& text) {
    const qsizetype room = qMax<qsizetype>(0, m_limit - m_text.size());
    if (room == 0 || text.isEmpty()) {
        return;
    }
    m_text += text.left(room);
    ScheduleViewUpdate();
}

void OutputField::AppendPieces(const std::vector<std::string_view>& received, int emptiedAbove) {
    // Zero bytes are fill: dropped, so that what follows them shows as any other text.
    std::vector<std::string> withoutFill;
    std::vector<std::string_view> pieces;
    pieces.reserve(received.size());
    for (const std::string_view piece : received) {
        if (piece.find('\0') == std::string_view::npos) {
            pieces.push_back(piece);
            continue;
        }
        if (withoutFill.empty()) {
            withoutFill.reserve(received.size());  // no reallocation: the views stay valid
        }
        std::string& kept = withoutFill.emplace_back(piece);
        std::erase(kept, '\0');
        pieces.emplace_back(kept);
    }
    // First by lengths alone: where the field is emptied for the last time.
    std::size_t first = 0;
    bool emptied = false;
    qsizetype held = m_text.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (held > emptiedAbove) {
            emptied = true;
            first = i;
            held = 0;
        }
        held += qMin(qMax<qsizetype>(0, m_limit - held), static_cast<qsizetype>(pieces[i].size()));
    }
    // Then the text that stays, changed in one go.
    QString added;
    qsizetype room = qMax<qsizetype>(0, m_limit - (emptied ? 0 : m_text.size()));
    for (std::size_t i = first; i < pieces.size() && room > 0; ++i) {
        const qsizetype taken = qMin(room, static_cast<qsizetype>(pieces[i].size()));
        added += QLatin1StringView(pieces[i].data(), taken);
        room -= taken;
    }
    if (emptied) {
        SetWindowText(added);
    } else {
        ReplaceSel(added);
    }
}

void OutputField::AppendNotice(const QString& notice) {
    ShowHeldText();  // the unit's text received so far comes first
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat marked;
    marked.setFontItalic(true);
    marked.setForeground(palette().brush(QPalette::Active, QPalette::Link));
    const int noticeAt = cursor.position();
    QString inserted;
    if (!m_lastShownEndsLine) {
        cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        inserted += u'\n';
    }
    const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    cursor.insertText(notice, marked);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    inserted += notice + u'\n';
    HoldInsert(noticeAt, inserted);
    m_lastShownEndsLine = true;
    m_lastShownWasCarriageReturn = false;
    if (atBottom) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void OutputField::ScheduleViewUpdate() {
    if (m_viewUpdate.isActive()) {
        return;
    }
    const qint64 frame = m_flooded ? kFloodFrameMs : kFrameMs;
    const qint64 since = m_lastViewUpdate.isValid() ? m_lastViewUpdate.elapsed() : frame;
    m_viewUpdate.start(static_cast<int>(qMax<qint64>(0, frame - since)));
}

void OutputField::UpdateView() {
    m_viewUpdate.stop();
    if (ViewIsOutOfSight()) {
        m_viewWaitsForSight = true;
        return;
    }
    ShowHeldText();
}

void OutputField::ShowHeldText() {
    m_viewUpdate.stop();
    m_viewWaitsForSight = false;
    m_lastViewUpdate.start();
    if (m_viewCleared) {
        // What was held for a listener went with the text it was part of.
        m_holding = false;
        m_heldText.clear();
        clear();
        m_viewCleared = false;
        m_lastShownWasCarriageReturn = false;
        m_lastShownEndsLine = true;
    }
    QString shown;
    shown.reserve(m_text.size() - m_shownLength);
    for (qsizetype i = m_shownLength; i < m_text.size(); ++i) {
        const QChar c = m_text[i];
        const bool carriageReturn = c == u'\r';
        if (c == u'\n' && m_lastShownWasCarriageReturn) {
            // The line feed of a CR LF pair: the CR has broken the line already.
        } else if (carriageReturn) {
            shown += u'\n';
        } else {
            shown += c;
        }
        m_lastShownWasCarriageReturn = carriageReturn;
    }
    m_shownLength = m_text.size();
    m_flooded = shown.size() > kFloodCharacters;
    if (shown.isEmpty()) {
        return;
    }
    m_lastShownEndsLine = shown.back() == u'\n';
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    const int scrolledTo = bar->value();
    // A cursor of its own, not the field's: the user's caret and selection stay as they are.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const int shownAt = end.position();
    end.insertText(shown, QTextCharFormat());
    HoldInsert(shownAt, shown);
    bar->setValue(atBottom ? bar->maximum() : scrolledTo);
}
