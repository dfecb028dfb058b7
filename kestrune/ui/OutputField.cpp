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
#include "ui/HexView.h"
#include "ui/LowerLayerText.h"
#include "ui/OutputHighlighter.h"
#include "ui/PlainTextBoxes.h"

namespace {

// One picture per frame of a 60 Hz display at most.
constexpr qint64 kFrameMs = 16;
// While more than a screenful arrives per picture nobody reads along: ten pictures a second will
// do. Laying out the text is most of what the window does with a stream, and text the field
// empties before the next picture is never laid out: at a full-speed unit's rate, half of it.
constexpr qint64 kFloodFrameMs = 100;
constexpr qsizetype kFloodCharacters = 4096;
// How long a flood's picture may show only its last lines after the flood has stopped.
constexpr int kCompletePictureMs = 250;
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

// The bytes of `block` up to and including its `characters`-th byte that is not fill (all of
// it when it has no more); the text keeps only that much when the limit cuts it.
std::string_view ReceivedUpTo(std::string_view block, qsizetype characters) {
    std::size_t end = 0;
    for (qsizetype seen = 0; end < block.size() && seen < characters; ++end) {
        seen += block[end] != '\0' ? 1 : 0;
    }
    return block.substr(0, end);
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
    m_completePicture.setSingleShot(true);
    m_completePicture.setInterval(kCompletePictureMs);
    connect(&m_completePicture, &QTimer::timeout, this, [this] { ShowHeldText(true); });
    // Whoever scrolls wants to read: the whole text, not a flood's last lines.
    // The step taken counts from the bottom, where the flood's lines were.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (!m_picturePartial) {
            return;
        }
        QScrollBar* bar = verticalScrollBar();
        const int fromBottom = bar->maximum() - bar->sliderPosition();
        ShowHeldText(true);
        bar->setSliderPosition(bar->maximum() - fromBottom);
    });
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
    m_hexView = new HexView(m_received, this);
    m_hexView->hide();
    m_hexAction = new QAction(tr("Show as &hex"), this);
    m_hexAction->setCheckable(true);
    m_hexAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(m_hexAction, &QAction::toggled, this, [this](bool shown) { ShowHex(shown); });
    // Find searches the text: it is shown again first.
    connect(m_findAction, &QAction::triggered, this, [this] { ShowHex(false); });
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
    for (QAction* action : {m_copyAction, m_selectAllAction, m_findAction, m_stampsAction,
                            m_hexAction, m_announceAction}) {
        action->setShortcutVisibleInContextMenu(true);
    }
    m_hexView->AddMenuActions({m_hexAction, m_findAction, m_clearAction, m_saveAction});
    // Their keys work from the input too: they belong to the window.
    for (QAction* action : {m_findAction, m_stampsAction, m_hexAction, m_announceAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

OutputField::~OutputField() = default;

void OutputField::contextMenuEvent(QContextMenuEvent* event) {
    ShowWholePicture();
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
    const QByteArray bytes = QStringView(m_text).mid(m_textBegin).toLatin1();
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
    m_hexView->setGeometry(rect());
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
    ++m_pictureRevision;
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

void OutputField::ShowWholePicture() {
    if (m_picturePartial) {
        ShowHeldText(true);
    }
}

void OutputField::keyPressEvent(QKeyEvent* event) {
    ShowWholePicture();
    const bool moves = IsNavigationKey(event);
    m_userMoves += moves ? 1 : 0;
    QPlainTextEdit::keyPressEvent(event);
    m_userMoves -= moves ? 1 : 0;
}

void OutputField::mousePressEvent(QMouseEvent* event) {
    ShowWholePicture();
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
    ShowWholePicture();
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
    if (event->type() == QEvent::FontChange && m_hexView != nullptr) {
        m_hexView->FitColumns();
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
    m_textBegin = 0;
    m_received.Clear();
    NoteReceivedChange();
    if (!m_lineStarts.empty()) {
        m_msBeforeText = m_lineStarts.back().second;
    }
    m_lineStarts.clear();
    m_textBase = 0;
    m_shownLength = 0;
    m_viewCleared = true;
    m_noticeShown = false;
    m_noticeBrokeLine = false;
    ScheduleViewUpdate();
    ReplaceSel(text);
}

void OutputField::SetCaretToEnd() { ScheduleViewUpdate(); }

void OutputField::ReplaceSel(const QString& text) {
    // Kept by lines, the field takes all; otherwise up to its limit.
    const qsizetype room =
        m_scrollbackLines > 0 ? text.size() : qMax<qsizetype>(0, m_limit - m_text.size());
    if (room == 0 || text.isEmpty()) {
        return;
    }
    const qsizetype from = m_text.size();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString taken = text.left(room);
    m_text += taken;
    const QByteArray bytes = taken.toLatin1();
    m_received.Append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      now);
    NoteLineAfterNotice(from, now);
    NoteLineStarts(from, now);
    KeepScrollback();
    NoteReceivedChange();
    ScheduleViewUpdate();
}

void OutputField::NoteReceivedChange() { m_hexView->BytesChanged(); }

void OutputField::SetHighlights(std::vector<OutputHighlight> rules) {
    delete m_highlighter;
    m_highlighter = nullptr;
    // Without rules nothing looks at the lines: a stream costs what it did.
    if (!rules.empty()) {
        m_highlighter = new OutputHighlighter(std::move(rules), document());
    }
}

void OutputField::ShowHex(bool shown) {
    if (m_hexAction->isChecked() != shown) {
        m_hexAction->setChecked(shown);  // comes back here through toggled
        return;
    }
    const bool focused = hasFocus() || m_hexView->hasFocus();
    // One of the two takes the focus, in the output's place in the tab order.
    setFocusPolicy(shown ? Qt::NoFocus : Qt::StrongFocus);
    m_hexView->setGeometry(rect());
    m_hexView->setVisible(shown);
    if (shown) {
        m_hexView->raise();
        QWidget::setTabOrder(this, m_hexView);
        m_hexView->BytesChanged();
    }
    if (focused) {
        if (shown) {
            m_hexView->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void OutputField::SetScrollbackLines(std::size_t lines) {
    m_scrollbackLines = std::min(lines, kMaxScrollbackLines);
    if (m_scrollbackLines == 0 && m_textBegin > 0) {
        // The character bound counts from the start of m_text.
        m_text.remove(0, m_textBegin);
        m_textBase += m_textBegin;
        m_shownLength -= m_textBegin;
        m_textBegin = 0;
    }
    KeepScrollback();
    KeepPictureScrollback();
    NoteReceivedChange();
}

void OutputField::KeepPictureScrollback() {
    if (m_scrollbackLines == 0) {
        return;
    }
    // Notices count as lines here; the empty line after a last line end does not.
    QTextDocument* picture = document();
    const int kept = static_cast<int>(m_scrollbackLines) + (picture->lastBlock().length() == 1);
    const int excess = picture->blockCount() - kept;
    if (excess <= 0) {
        return;
    }
    // As the document drops blocks past its maximum count: the user's cursor moves with its text.
    QTextCursor going(picture);
    going.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    const QTextCharFormat firstKept = going.blockCharFormat();
    const int removed = going.selectionEnd() - going.selectionStart();
    going.removeSelectedText();
    ++m_pictureRevision;
    going.setBlockCharFormat(firstKept);
    // A listener's copy loses the same start; what it has not been told of yet it never hears.
    const int reported = std::min(removed, m_reportedLength);
    if (reported > 0 && AccessibleUpdatesWanted()) {
        QAccessibleTextRemoveEvent gone(this, 0, QString(reported, u' '));
        PassAccessibleUpdateOn(&gone);
    }
    m_reportedLength -= reported;
}

void OutputField::KeepScrollback() {
    if (m_scrollbackLines == 0 || m_received.LineCount() <= m_scrollbackLines) {
        return;
    }
    // Zero bytes are in the bytes, not in the text: the text loses the rest of what goes.
    const std::string_view going =
        m_received.Bytes().substr(0, m_received.DroppedToKeep(m_scrollbackLines));
    const auto dropped = static_cast<qsizetype>(
        going.size() - static_cast<std::size_t>(std::count(going.begin(), going.end(), '\0')));
    m_received.KeepLines(m_scrollbackLines);
    m_textBegin += dropped;
    while (!m_lineStarts.empty() && m_lineStarts.front().first < m_textBase + m_textBegin) {
        m_msBeforeText = m_lineStarts.front().second;
        m_lineStarts.pop_front();
    }
    if (m_textBegin >= m_shownLength) {
        // Nothing shown is held any more: the picture begins again with what is.
        m_shownLength = m_textBegin;
        m_viewCleared = true;
    }
    if (m_textBegin > m_text.size() / 2) {
        m_text.remove(0, m_textBegin);
        m_textBase += m_textBegin;
        m_shownLength -= m_textBegin;
        m_textBegin = 0;
    }
}

void OutputField::KeepReceived(std::string_view bytes, bool hadFill, qsizetype from,
                               qint64 arrivedMs) {
    NoteLineAfterNotice(from, arrivedMs);
    if (hadFill) {
        m_received.Append(bytes, arrivedMs);
        NoteLineStarts(from, arrivedMs);
        return;
    }
    // Without fill a byte's place in the text is its place in the block: the bytes' own scan
    // for lines serves the text too.
    m_blockLineStarts.clear();
    m_received.Append(bytes, arrivedMs, &m_blockLineStarts);
    for (const std::size_t start : m_blockLineStarts) {
        m_lineStarts.emplace_back(m_textBase + from + static_cast<qint64>(start), arrivedMs);
    }
}

void OutputField::NoteLineAfterNotice(qsizetype from, qint64 arrivedMs) {
    // Fill alone shows nothing: the line begins with the first text after the notice.
    if (!m_noticeBrokeLine || m_text.size() == from) {
        return;
    }
    m_noticeBrokeLine = false;
    m_lineStarts.emplace_back(m_textBase + from, arrivedMs);
}

void OutputField::NoteLineStarts(qsizetype from, qint64 arrivedMs) {
    const QChar* text = m_text.constData();
    for (qsizetype i = from; i < m_text.size(); ++i) {
        // A line begins after a LF, and after a CR unless this is its LF.
        const bool begins =
            i == 0 || text[i - 1] == u'\n' || (text[i - 1] == u'\r' && text[i] != u'\n');
        if (begins) {
            m_lineStarts.emplace_back(m_textBase + i, arrivedMs);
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
    const bool stamped = arrivedMs.size() == received.size();
    const qint64 now = stamped ? 0 : QDateTime::currentMSecsSinceEpoch();
    if (m_scrollbackLines > 0) {
        // Kept by lines: nothing is cut or emptied; the oldest lines go.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const qsizetype from = m_text.size();
            m_text += QLatin1StringView(pieces[i].data(), static_cast<qsizetype>(pieces[i].size()));
            KeepReceived(received[i], pieces[i].data() != received[i].data(), from,
                         stamped ? arrivedMs[i] : now);
        }
        KeepScrollback();
        NoteReceivedChange();
        ScheduleViewUpdate();
        return;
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
    qsizetype room = qMax<qsizetype>(0, m_limit - m_text.size());
    for (std::size_t i = first; i < pieces.size() && room > 0; ++i) {
        const qsizetype taken = qMin(room, static_cast<qsizetype>(pieces[i].size()));
        if (taken == 0) {
            // Fill alone: the bytes keep it.
            m_received.Append(received[i], stamped ? arrivedMs[i] : now);
            continue;
        }
        const qsizetype from = m_text.size();
        m_text += QLatin1StringView(pieces[i].data(), taken);
        const bool whole = taken == static_cast<qsizetype>(pieces[i].size());
        KeepReceived(whole ? received[i] : ReceivedUpTo(received[i], taken),
                     pieces[i].data() != received[i].data(), from, stamped ? arrivedMs[i] : now);
        room -= taken;
    }
    NoteReceivedChange();
    ScheduleViewUpdate();
}

void OutputField::AppendNotice(const QString& notice) {
    // The unit's text received so far comes first, all of it: a picture begun again later
    // would lose the notice.
    ShowHeldText(true);
    m_noticeShown = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat marked;
    marked.setFontItalic(true);
    marked.setForeground(palette().brush(QPalette::Active, QPalette::Link));
    QString inserted;
    if (!m_lastShownEndsLine) {
        cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        inserted += u'\n';
        // The rest of the unit's line shows below the notice, a line of the picture of its own:
        // it gets a stamp of its own, from when it arrives.
        m_noticeBrokeLine = true;
    }
    const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    cursor.insertText(notice, marked);
    cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
    inserted += notice + u'\n';
    KeepPictureScrollback();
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

qsizetype OutputField::TailStart() const {
    // Lines enough to fill the view twice over, wrapped or not.
    const int lines = std::max(50, 2 * viewport()->height() / std::max(1, fontMetrics().height()));
    if (m_lineStarts.size() <= static_cast<std::size_t>(lines)) {
        return 0;
    }
    return static_cast<qsizetype>(m_lineStarts[m_lineStarts.size() - lines].first - m_textBase);
}

void OutputField::ShowHeldText(bool whole) {
    m_viewUpdate.stop();
    m_viewWaitsForSight = false;
    m_lastViewUpdate.start();
    QScrollBar* bar = verticalScrollBar();
    // A flood seen from the bottom shows only its last lines: nobody reads the rest as it
    // passes, and laying it out is most of what a stream costs. The whole text comes back once
    // the stream calms down, or as soon as the user looks (scrolls, selects, searches).
    qsizetype from = m_shownLength;
    const bool flood = m_text.size() - m_shownLength > kFloodCharacters;
    const bool onlyWatched = bar->value() == bar->maximum() && !m_viewHeld &&
                             !textCursor().hasSelection() && m_userMoves == 0 && !m_noticeShown;
    bool partial = false;
    if (!whole && flood && onlyWatched && m_scrollbackLines == 0) {
        const qsizetype tail = TailStart();
        if (tail > m_shownLength) {
            from = tail;
            partial = true;
            m_viewCleared = true;
        }
    }
    if (!partial && m_picturePartial) {
        from = m_textBegin;
        m_viewCleared = true;
    }
    m_picturePartial = partial;
    if (partial) {
        m_completePicture.start();
    } else {
        m_completePicture.stop();
    }
    const bool cleared = m_viewCleared;
    // A flood's next lines replace its last ones in one edit: cheaper than emptying the
    // document, which lays out and draws it empty first.
    const bool replaceAll = m_viewCleared && partial && !document()->isEmpty();
    if (m_viewCleared) {
        if (!replaceAll) {
            clear();
        }
        m_viewCleared = false;
        m_lastShownWasCarriageReturn = false;
        m_lastShownEndsLine = true;
    }
    QString shown;
    shown.reserve(m_text.size() - from);
    // The lines that begin here: how many line breaks of `shown` come before each, when it
    // arrived, and when the line before it did.
    struct LineStamp {
        int breaksBefore;
        qint64 arrived;
        qint64 previous;
    };
    std::vector<LineStamp> stamps;
    auto next =
        std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), m_textBase + from,
                         [](const auto& start, qint64 value) { return start.first < value; });
    int breaks = 0;
    const QChar* text = m_text.constData();
    for (qsizetype i = from; i < m_text.size(); ++i) {
        if (next != m_lineStarts.end() && next->first == m_textBase + i) {
            const qint64 previous =
                next == m_lineStarts.begin() ? m_msBeforeText : std::prev(next)->second;
            stamps.push_back({breaks, next->second, previous});
            ++next;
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
    m_flooded = flood || shown.size() > kFloodCharacters;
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
    const bool atBottom = bar->value() == bar->maximum();
    const int scrolledTo = bar->value();
    if (!extraSelections().isEmpty()) {
        // Every insertion moves every cursor the document has, the marks' too: they go now and
        // come back with the picture-changed call.
        setExtraSelections({});
    }
    // A cursor of its own, not the field's: the user's caret and selection stay as they are.
    QTextCursor end(document());
    if (replaceAll) {
        end.select(QTextCursor::Document);
    } else {
        end.movePosition(QTextCursor::End);
    }
    end.insertText(shown, QTextCharFormat());
    NotePictureChange(shown, cleared);
    // Counted from the end: a scrollback may have dropped lines from the start meanwhile.
    const int firstNew = document()->lastBlock().blockNumber() - breaks;
    QTextBlock block = document()->findBlockByNumber(std::max(0, firstNew));
    int line = std::max(0, firstNew);
    for (const LineStamp& stamp : stamps) {
        for (; line < firstNew + stamp.breaksBefore && block.isValid(); ++line) {
            block = block.next();
        }
        if (block.isValid() && line == firstNew + stamp.breaksBefore) {
            block.setUserData(new ArrivalStamp(stamp.arrived, stamp.previous));
        }
    }
    KeepPictureScrollback();
    bar->setValue(atBottom && !m_viewHeld ? bar->maximum() : scrolledTo);
    if (m_pictureChanged) {
        m_pictureChanged();
    }
}
