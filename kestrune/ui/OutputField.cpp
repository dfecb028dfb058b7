#include "ui/OutputField.h"

#include <unistd.h>

#include <QAccessible>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "files/RegularFile.h"
#include "ui/AccessibleUpdates.h"
#include "ui/Announcer.h"
#include "ui/LowerLayerText.h"
#include "ui/PlainTextBoxes.h"

namespace {

// One picture per frame of a 60 Hz display at most.
constexpr qint64 kFrameMs = 16;
// While more than a screenful arrives per picture nobody reads along: ten pictures a second will
// do. Laying out the text is most of what the window does with a stream, and text the field
// empties before the next picture is never laid out: at a full-speed unit's rate, half of it.
constexpr qint64 kFloodFrameMs = 100;
constexpr qsizetype kFloodCharacters = 4096;
// What one spoken report carries at most: text after a quiet spell (a command's reply) up to
// this much, and under a stream its last few lines only, what speech can take in a second.
constexpr qsizetype kAnnouncedCharacters = 1000;
constexpr int kStreamSpokenLines = 3;
constexpr int kAllLines = std::numeric_limits<int>::max();
// Text still coming this recently when a held-back report goes out is a stream; a reply that has
// ended by then is spoken whole.
constexpr qint64 kStillStreamingMs = 250;

// Its last `lines` lines, or from its first whole line on (when it does not begin one itself).
QString LatestLines(const QString& text, bool startsLine, int lines) {
    const QString trimmed = text.trimmed();
    qsizetype from = 0;
    if (!startsLine) {
        const qsizetype lineEnd = trimmed.indexOf(u'\n');
        if (lineEnd >= 0) {
            from = lineEnd + 1;
        }
    }
    qsizetype cut = trimmed.size();
    for (int i = 0; i < lines && cut > from; ++i) {
        cut = trimmed.lastIndexOf(u'\n', cut - 1);
        if (cut < 0) {
            return trimmed.mid(from);
        }
    }
    return trimmed.mid(qMax(from, cut + 1));
}

bool IsNavigationKey(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return event->matches(QKeySequence::SelectAll);
    }
}

// Latin-1 text needs no shaping, and shaping is most of what laying out a line costs.
QFont Unshaped(QFont font) {
    font.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

// When a line of the picture began to arrive.
class ArrivalStamp : public QTextBlockUserData {
public:
    // `previousMs`: when the line before began, -1 for the first.
    ArrivalStamp(qint64 arrivedMs, qint64 previousMs)
        : m_arrivedMs(arrivedMs), m_previousMs(previousMs) {}
    QString Text(LineStamps kind) const {
        switch (kind) {
            case LineStamps::Utc:
                return QDateTime::fromMSecsSinceEpoch(m_arrivedMs, QTimeZone::utc())
                    .toString(QStringLiteral("HH:mm:ss.zzz'Z'"));
            case LineStamps::SincePrevious: {
                // The capture's stamp without its brackets and space.
                const std::string stamp =
                    DeltaLineStamp(m_previousMs < 0 ? 0 : m_arrivedMs - m_previousMs);
                return QString::fromLatin1(stamp.data() + 1,
                                           static_cast<qsizetype>(stamp.size()) - 3);
            }
            case LineStamps::Local:
            case LineStamps::None:
                break;
        }
        return QDateTime::fromMSecsSinceEpoch(m_arrivedMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    }

private:
    qint64 m_arrivedMs;
    qint64 m_previousMs;
};

const ArrivalStamp* StampOf(const QTextBlock& block) {
    return dynamic_cast<const ArrivalStamp*>(block.userData());
}

class StampGutter : public QWidget {
public:
    explicit StampGutter(OutputField* field) : QWidget(field), m_field(field) {}

protected:
    void paintEvent(QPaintEvent* event) override { m_field->PaintTimeStamps(this, event->rect()); }

private:
    OutputField* m_field;
};

constexpr int kGutterPadding = 4;

}  // namespace

OutputField::OutputField(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only still has a caret to review the text with, and keys to select it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    // Read-only: Tab moves on to the next control, as in a dialog's edit control.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(Unshaped(font()));
    m_viewUpdate.setSingleShot(true);
    connect(&m_viewUpdate, &QTimer::timeout, this, [this] { UpdateView(); });
    m_announce.setSingleShot(true);
    connect(&m_announce, &QTimer::timeout, this, [this] { ReportChanges(true); });
    // A view at the bottom stays there when the field is resized (a row shown under it, the
    // window made smaller): the bar's maximum moves then, its value does not.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_followsEnd = value == verticalScrollBar()->maximum(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_followsEnd && !m_viewHeld) {
            verticalScrollBar()->setValue(maximum);
        }
    });
    InstallAccessibleUpdateFilter(&OutputField::TakeAccessibleUpdate);
    for (auto& announcer : m_announcers) {
        announcer = std::make_unique<Announcer>();
    }

    m_gutter = new StampGutter(this);
    m_gutter->hide();
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            m_gutter->scroll(0, dy);
        } else {
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
        }
    });

    m_copyAction = new QAction(tr("&Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);  // shown only: the field handles it
    connect(m_copyAction, &QAction::triggered, this, [this] { copy(); });
    m_selectAllAction = new QAction(tr("Select &All"), this);
    m_selectAllAction->setShortcut(QKeySequence::SelectAll);
    m_selectAllAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_selectAllAction, &QAction::triggered, this, [this] {
        CatchUp();
        ++m_userMoves;
        selectAll();
        --m_userMoves;
    });
    m_findAction = new QAction(tr("&Find..."), this);
    m_findAction->setShortcut(QKeySequence::Find);
    m_stampsAction = new QAction(tr("Show &time stamps"), this);
    m_stampsAction->setCheckable(true);
    m_stampsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(m_stampsAction, &QAction::toggled, this, [this](bool shown) { ShowTimeStamps(shown); });
    auto* kinds = new QActionGroup(this);
    for (const auto& [kind, text] :
         {std::pair{LineStamps::Local, tr("&Local time")}, std::pair{LineStamps::Utc, tr("&UTC")},
          std::pair{LineStamps::SincePrevious, tr("&Since the previous line")}}) {
        QAction* action = kinds->addAction(text);
        action->setCheckable(true);
        action->setChecked(kind == m_stampKind);
        connect(action, &QAction::triggered, this, [this, kind = kind] { SetStampKind(kind); });
        m_stampKindActions << action;
    }
    m_clearAction = new QAction(tr("C&lear output"), this);
    connect(m_clearAction, &QAction::triggered, this, [this] { SetWindowText(QString()); });
    m_saveAction = new QAction(tr("&Save output as..."), this);
    connect(m_saveAction, &QAction::triggered, this, [this] { AskWhereToSave(); });
    m_announceAction = new QAction(tr("Announce &new text"), this);
    m_announceAction->setCheckable(true);
    m_announceAction->setChecked(true);
    m_announceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(m_announceAction, &QAction::toggled, this, [this](bool on) {
        m_unspoken.clear();
        Announce(on ? tr("New text is announced") : tr("New text is not announced"));
    });
    for (QAction* action :
         {m_copyAction, m_selectAllAction, m_findAction, m_stampsAction, m_announceAction}) {
        action->setShortcutVisibleInContextMenu(true);
    }
    // Their keys work from the input too: they belong to the window.
    for (QAction* action : {m_findAction, m_stampsAction, m_announceAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

OutputField::~OutputField() = default;

void OutputField::contextMenuEvent(QContextMenuEvent* event) {
    m_copyAction->setEnabled(textCursor().hasSelection());
    QMenu menu(this);
    menu.addAction(m_copyAction);
    menu.addAction(m_selectAllAction);
    menu.addSeparator();
    menu.addAction(m_findAction);
    menu.addAction(m_stampsAction);
    QMenu* kinds = menu.addMenu(tr("Ti&me stamps as"));
    kinds->addActions(m_stampKindActions);
    menu.addAction(m_announceAction);
    menu.addSeparator();
    menu.addAction(m_clearAction);
    menu.addAction(m_saveAction);
    if (m_beforeMenu) m_beforeMenu();
    if (!m_windowActions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(m_windowActions);
    }
    menu.exec(event->globalPos());
}

void OutputField::AddMenuActions(QList<QAction*> actions, std::function<void()> beforeShow) {
    m_windowActions.append(actions);
    m_beforeMenu = std::move(beforeShow);
}

void OutputField::AskWhereToSave() {
    QFileDialog dialog(this, tr("Save output as"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (m_saveName) {
        dialog.selectFile(m_saveName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    QString reason;
    if (!SaveHeldText(path, reason)) {
        WarnPlainly(this, tr("Cannot save the output to \"%1\": %2.").arg(path, reason));
    }
}

bool OutputField::SaveHeldText(const QString& path, QString& reason) const {
    // A pipe or a device could hold the window up for as long as nobody reads it.
    const RegularFileOpen opened =
        OpenRegularFile(QFile::encodeName(path).toStdString(), RegularFileAccess::Replace);
    if (opened.result == RegularFileOpen::Result::Folder ||
        opened.result == RegularFileOpen::Result::NotRegular) {
        reason = LowerLayerText("it is not a regular file");
        return false;
    }
    if (opened.result != RegularFileOpen::Result::Opened) {
        // An errno value: Qt for Windows reads its argument as a Windows error code.
        reason = QString::fromLocal8Bit(std::strerror(opened.error));
        return false;
    }
    QFile file;
    if (!file.open(opened.fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(opened.fd);
        return false;
    }
    const QByteArray bytes = m_text.toLatin1();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reason = file.errorString();
        return false;
    }
    file.close();
    return true;
}

int OutputField::GutterWidth() const {
    const QString widest = m_stampKind == LineStamps::Utc ? QStringLiteral("00:00:00.000Z")
                           : m_stampKind == LineStamps::SincePrevious
                               ? QStringLiteral("+00000.000")
                               : QStringLiteral("00:00:00.000");
    return fontMetrics().horizontalAdvance(widest) + 2 * kGutterPadding;
}

void OutputField::SetStampKind(LineStamps kind) {
    m_stampKind = kind;
    for (qsizetype i = 0; i < m_stampKindActions.size(); ++i) {
        m_stampKindActions[i]->setChecked(static_cast<int>(i) + 1 == static_cast<int>(kind));
    }
    if (TimeStampsShown()) {
        ShowTimeStamps(true);  // the gutter's width follows the kind
    }
    m_gutter->update();
}

void OutputField::ShowTimeStamps(bool shown) {
    if (m_stampsAction->isChecked() != shown) {
        m_stampsAction->setChecked(shown);  // comes back here through toggled
        return;
    }
    setViewportMargins(shown ? GutterWidth() : 0, 0, 0, 0);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
    m_gutter->setVisible(shown);
}

void OutputField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
}

QStringList OutputField::ShownTimeStamps() const {
    QStringList stamps;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const ArrivalStamp* stamp = StampOf(block);
        stamps << (stamp != nullptr ? stamp->Text(m_stampKind) : QString());
    }
    return stamps;
}

void OutputField::PaintTimeStamps(QWidget* gutter, const QRect& area) {
    QPainter painter(gutter);
    painter.fillRect(area, palette().brush(QPalette::Active, QPalette::Window));
    // In the notices' colour: the program's words, not the unit's.
    painter.setPen(palette().color(QPalette::Active, QPalette::Link));
    painter.setFont(font());
    const int lineHeight = fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= area.bottom()) {
        const qreal height = blockBoundingRect(block).height();
        const ArrivalStamp* stamp = StampOf(block);
        if (stamp != nullptr && block.isVisible() && top + height >= area.top()) {
            painter.drawText(QRectF(0, top, gutter->width() - kGutterPadding, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, stamp->Text(m_stampKind));
        }
        top += height;
        block = block.next();
    }
}

bool OutputField::TakeAccessibleUpdate(QAccessibleEvent* event) {
    const auto* field = dynamic_cast<const OutputField*>(event->object());
    if (field == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
            return true;
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            return field->m_userMoves == 0;
        default:
            return false;
    }
}

void OutputField::NotePictureChange(const QString& inserted, bool emptied) {
    if (!AccessibleUpdatesWanted()) {
        // Nobody listens: what a later listener reads first is the text as it is then.
        m_reportedLength = document()->characterCount() - 1;
        m_emptiedSinceReport = false;
        return;
    }
    m_reportPending = true;
    m_emptiedSinceReport = m_emptiedSinceReport || emptied;
    m_lastChange.start();
    if (AnnouncesNewText()) {
        m_unspoken += inserted;
        if (m_unspoken.size() > kAnnouncedCharacters) {
            m_unspoken = m_unspoken.right(kAnnouncedCharacters);
        }
    }
    if (m_announce.isActive()) {
        return;
    }
    const qint64 since =
        m_lastAnnounced.isValid() ? m_lastAnnounced.elapsed() : m_announceIntervalMs;
    if (since >= m_announceIntervalMs) {
        ReportChanges(false);
    } else {
        m_announce.start(static_cast<int>(m_announceIntervalMs - since));
    }
}

void OutputField::ReportChanges(bool heldBack) {
    m_announce.stop();
    if (!m_reportPending) {
        return;
    }
    m_reportPending = false;
    m_lastAnnounced.start();
    const bool streaming = heldBack && m_lastChange.elapsed() < kStillStreamingMs;
    // One removal for however often the field was emptied meanwhile, then one insertion for all
    // that is new: a listener that applies them has the field's text.
    if (m_emptiedSinceReport && m_reportedLength > 0) {
        QAccessibleTextRemoveEvent removed(this, 0, QString(m_reportedLength, u' '));
        PassAccessibleUpdateOn(&removed);
        m_reportedLength = 0;
    }
    m_emptiedSinceReport = false;
    const int length = document()->characterCount() - 1;
    if (length > m_reportedLength) {
        QTextCursor added(document());
        added.setPosition(m_reportedLength);
        added.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QString text = added.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QAccessibleTextInsertEvent inserted(this, m_reportedLength, text);
        PassAccessibleUpdateOn(&inserted);
        m_reportedLength = length;
    }
    if (!m_unspoken.isEmpty()) {
        const bool startsLine = m_unspoken.size() < kAnnouncedCharacters;
        const QString spoken =
            LatestLines(m_unspoken, startsLine, streaming ? kStreamSpokenLines : kAllLines);
        m_unspoken.clear();
        if (!spoken.isEmpty()) {
            Announce(spoken);
        }
    }
}

void OutputField::Announce(const QString& text) {
    m_announcers[m_nextAnnouncer]->Announce(text);
    m_nextAnnouncer = (m_nextAnnouncer + 1) % m_announcers.size();
}

bool OutputField::IsAnnouncer(const QObject* object) const {
    return std::any_of(m_announcers.begin(), m_announcers.end(),
                       [object](const auto& announcer) { return announcer.get() == object; });
}

bool OutputField::AnnouncesNewText() const {
    return m_announceAction == nullptr || m_announceAction->isChecked();
}

void OutputField::keyPressEvent(QKeyEvent* event) {
    const bool moves = IsNavigationKey(event);
    m_userMoves += moves ? 1 : 0;
    QPlainTextEdit::keyPressEvent(event);
    m_userMoves -= moves ? 1 : 0;
}

void OutputField::mousePressEvent(QMouseEvent* event) {
    ++m_userMoves;
    QPlainTextEdit::mousePressEvent(event);
    --m_userMoves;
}

void OutputField::mouseMoveEvent(QMouseEvent* event) {
    ++m_userMoves;
    QPlainTextEdit::mouseMoveEvent(event);
    --m_userMoves;
}

void OutputField::mouseReleaseEvent(QMouseEvent* event) {
    ++m_userMoves;
    QPlainTextEdit::mouseReleaseEvent(event);
    --m_userMoves;
}

void OutputField::mouseDoubleClickEvent(QMouseEvent* event) {
    ++m_userMoves;
    QPlainTextEdit::mouseDoubleClickEvent(event);
    --m_userMoves;
}

bool OutputField::event(QEvent* event) {
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        // The style draws no focus for a read-only field: a frame in the selection's colour.
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    return handled;
}

void OutputField::SetAnnounceInterval(int milliseconds) {
    m_announceIntervalMs = milliseconds;
    if (m_announce.isActive()) {
        m_announce.stop();
        const qint64 since = m_lastAnnounced.elapsed();
        if (since >= m_announceIntervalMs) {
            ReportChanges(true);
        } else {
            m_announce.start(static_cast<int>(m_announceIntervalMs - since));
        }
    }
}

void OutputField::focusInEvent(QFocusEvent* event) {
    m_focusByKeyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPlainTextEdit::focusInEvent(event);
    update();  // the focus mark
}

void OutputField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    update();
}

void OutputField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange &&
        (font().styleStrategy() & QFont::PreferNoShaping) == 0) {
        setFont(Unshaped(font()));
    }
    if (event->type() == QEvent::FontChange && m_stampsAction != nullptr && TimeStampsShown()) {
        ShowTimeStamps(true);  // the gutter's width follows the font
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
    m_unshownLineStarts.clear();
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
    const qsizetype from = m_text.size();
    m_text += text.left(room);
    NoteLineStarts(from, QDateTime::currentMSecsSinceEpoch());
    ScheduleViewUpdate();
}

void OutputField::NoteLineStarts(qsizetype from, qint64 arrivedMs) {
    const QChar* text = m_text.constData();
    for (qsizetype i = from; i < m_text.size(); ++i) {
        // A line begins after a LF, and after a CR unless this is its LF.
        const bool begins =
            i == 0 || text[i - 1] == u'\n' || (text[i - 1] == u'\r' && text[i] != u'\n');
        if (begins) {
            m_unshownLineStarts.emplace_back(i, arrivedMs);
        }
    }
}

void OutputField::AppendPieces(const std::vector<std::string_view>& received, int emptiedAbove,
                               const std::vector<std::int64_t>& arrivedMs) {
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
    // Then the text that stays.
    if (emptied) {
        SetWindowText(QString());
    }
    const bool stamped = arrivedMs.size() == received.size();
    const qint64 now = stamped ? 0 : QDateTime::currentMSecsSinceEpoch();
    qsizetype room = qMax<qsizetype>(0, m_limit - m_text.size());
    for (std::size_t i = first; i < pieces.size() && room > 0; ++i) {
        const qsizetype taken = qMin(room, static_cast<qsizetype>(pieces[i].size()));
        if (taken == 0) {
            continue;
        }
        const qsizetype from = m_text.size();
        m_text += QLatin1StringView(pieces[i].data(), taken);
        NoteLineStarts(from, stamped ? arrivedMs[i] : now);
        room -= taken;
    }
    ScheduleViewUpdate();
}

void OutputField::AppendNotice(const QString& notice) {
    ShowHeldText();  // the unit's text received so far comes first
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat marked;
    marked.setFontItalic(true);
    marked.setForeground(palette().brush(QPalette::Active, QPalette::Link));
    QString inserted;
    if (!m_lastShownEndsLine) {
        cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        inserted += u'\n';
    }
    const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    cursor.insertText(notice, marked);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    inserted += notice + u'\n';
    NotePictureChange(inserted, false);
    m_lastShownEndsLine = true;
    // A CR shown last keeps its LF, should it come after the notice: one line end, not two.
    if (atBottom && !m_viewHeld) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    if (m_pictureChanged) {
        m_pictureChanged();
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
    const bool cleared = m_viewCleared;
    if (m_viewCleared) {
        clear();
        m_viewCleared = false;
        m_lastShownWasCarriageReturn = false;
        m_lastShownEndsLine = true;
    }
    QString shown;
    shown.reserve(m_text.size() - m_shownLength);
    // The lines that begin here: how many line breaks of `shown` come before each, and when it
    // arrived.
    std::vector<std::pair<int, qint64>> stamps;
    int breaks = 0;
    const QChar* text = m_text.constData();
    for (qsizetype i = m_shownLength; i < m_text.size(); ++i) {
        while (!m_unshownLineStarts.empty() && m_unshownLineStarts.front().first < i) {
            m_unshownLineStarts.pop_front();
        }
        if (!m_unshownLineStarts.empty() && m_unshownLineStarts.front().first == i) {
            stamps.emplace_back(breaks, m_unshownLineStarts.front().second);
            m_unshownLineStarts.pop_front();
        }
        const QChar c = text[i];
        const bool carriageReturn = c == u'\r';
        if (c == u'\n' && m_lastShownWasCarriageReturn) {
            // The line feed of a CR LF pair: the CR has broken the line already.
        } else if (carriageReturn || c == u'\n') {
            shown += u'\n';
            ++breaks;
        } else {
            shown += c;
        }
        m_lastShownWasCarriageReturn = carriageReturn;
    }
    m_shownLength = m_text.size();
    m_flooded = shown.size() > kFloodCharacters;
    if (shown.isEmpty()) {
        if (cleared) {
            NotePictureChange({}, true);
        }
        if (cleared && m_pictureChanged) {
            m_pictureChanged();
        }
        return;
    }
    m_lastShownEndsLine = shown.back() == u'\n';
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    const int scrolledTo = bar->value();
    if (!extraSelections().isEmpty()) {
        // Every insertion moves every cursor the document has, the marks' too: they go now and
        // come back with the picture-changed call.
        setExtraSelections({});
    }
    // A cursor of its own, not the field's: the user's caret and selection stay as they are.
    QTextBlock block = document()->lastBlock();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown, QTextCharFormat());
    NotePictureChange(shown, cleared);
    int line = 0;
    for (const auto& [breaksBefore, arrived] : stamps) {
        for (; line < breaksBefore && block.isValid(); ++line) {
            block = block.next();
        }
        if (block.isValid()) {
            block.setUserData(new ArrivalStamp(arrived, m_lastLineMs));
            m_lastLineMs = arrived;
        }
    }
    bar->setValue(atBottom && !m_viewHeld ? bar->maximum() : scrolledTo);
    if (m_pictureChanged) {
        m_pictureChanged();
    }
}
