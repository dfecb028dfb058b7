#include "ui/OutputField.h"

#include <unistd.h>

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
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
#include "ui/OutputFieldAccessible.h"
#include "ui/PlainTextBoxes.h"

namespace {

// One picture per frame of a 60 Hz display at most.
constexpr qint64 kFrameMs = 16;
// While more than a screenful arrives per picture nobody reads along: ten pictures a second will
// do.
constexpr qint64 kFloodFrameMs = 100;
constexpr std::uint64_t kFloodCharacters = 4096;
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

qsizetype WithoutFill(std::string_view bytes) {
    if (std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) {
        return static_cast<qsizetype>(bytes.size());
    }
    return static_cast<qsizetype>(bytes.size()) -
           static_cast<qsizetype>(std::count(bytes.begin(), bytes.end(), '\0'));
}

// Latin-1 text needs no shaping, and shaping is most of what laying out a line costs.
QFont Unshaped(QFont font) {
    font.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

QString StampText(LineStamps kind, qint64 arrivedMs, qint64 previousMs) {
    switch (kind) {
        case LineStamps::Utc:
            return QDateTime::fromMSecsSinceEpoch(arrivedMs, QTimeZone::utc())
                .toString(QStringLiteral("HH:mm:ss.zzz'Z'"));
        case LineStamps::SincePrevious: {
            // The capture's stamp without its brackets and space.
            const std::string stamp = DeltaLineStamp(previousMs < 0 ? 0 : arrivedMs - previousMs);
            return QString::fromLatin1(stamp.data() + 1, static_cast<qsizetype>(stamp.size()) - 3);
        }
        case LineStamps::Local:
        case LineStamps::None:
            break;
    }
    return QDateTime::fromMSecsSinceEpoch(arrivedMs).toString(QStringLiteral("HH:mm:ss.zzz"));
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

OutputField::OutputField(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallOutputFieldAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(Unshaped(font()));
    m_barCatchUp.setSingleShot(true);
    connect(&m_barCatchUp, &QTimer::timeout, this, [this] {
        m_barShown.invalidate();
        UpdateScrollRange();
    });
    m_viewUpdate.setSingleShot(true);
    connect(&m_viewUpdate, &QTimer::timeout, this, [this] { UpdateView(); });
    m_announce.setSingleShot(true);
    connect(&m_announce, &QTimer::timeout, this, [this] { ReportChanges(true); });
    // A view at the bottom stays there when the field is resized (a row shown under it, the
    // window made smaller): the bar's maximum moves then, its value does not.
    // Whoever moves the bar moves it from the lines in sight: one that follows a flood only now
    // and then is brought up to date first, and the step taken from there.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (!m_barCatchUp.isActive()) {
            return;
        }
        QScrollBar* bar = verticalScrollBar();
        BarNow();
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                bar->setSliderPosition(bar->value() + bar->singleStep());
                break;
            case QAbstractSlider::SliderSingleStepSub:
                bar->setSliderPosition(bar->value() - bar->singleStep());
                break;
            case QAbstractSlider::SliderPageStepAdd:
                bar->setSliderPosition(bar->value() + bar->pageStep());
                break;
            case QAbstractSlider::SliderPageStepSub:
                bar->setSliderPosition(bar->value() - bar->pageStep());
                break;
            case QAbstractSlider::SliderToMinimum:
                bar->setSliderPosition(bar->minimum());
                break;
            case QAbstractSlider::SliderToMaximum:
                bar->setSliderPosition(bar->maximum());
                break;
            default:
                break;  // a drag: where the user puts it
        }
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { BarNow(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_settingRange) {
            m_followsEnd = value == verticalScrollBar()->maximum();
        }
    });
    InstallAccessibleUpdateFilter(&OutputField::TakeAccessibleUpdate);
    for (auto& announcer : m_announcers) {
        announcer = std::make_unique<Announcer>();
    }

    m_gutter = new StampGutter(this);
    m_gutter->hide();

    m_copyAction = new QAction(tr("&Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);  // shown only: the field handles it
    connect(m_copyAction, &QAction::triggered, this, [this] { Copy(); });
    m_selectAllAction = new QAction(tr("Select &All"), this);
    m_selectAllAction->setShortcut(QKeySequence::SelectAll);
    m_selectAllAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_selectAllAction, &QAction::triggered, this, [this] {
        ++m_userMoves;
        SelectAll();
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
    m_hexView = new HexView(m_lines.Bytes(), this);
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
    CatchUp();
    m_copyAction->setEnabled(HasSelection());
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
    const QByteArray bytes = GetWindowText().toLatin1();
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
    m_gutter->update();
}

void OutputField::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_hexView->setGeometry(rect());
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
    if (TextWidth() != m_layoutWidth) {
        ForgetLayouts();
    }
    UpdateScrollRange();
}

QString OutputField::StampOfLine(std::uint64_t line) const {
    const std::int64_t arrived = m_lines.LineArrived(line);
    // A last line cut off by the picture has not shown its first character yet.
    const bool last = line + 1 >= m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
    if (arrived < 0 || (last && PictureLine(line).isEmpty())) {
        return {};
    }
    return StampText(m_stampKind, arrived, m_lines.PreviousArrived(line));
}

QStringList OutputField::ShownTimeStamps() const {
    QStringList stamps;
    for (int line = 0; line < LineCount(); ++line) {
        stamps << StampOfLine(m_lines.FirstLine() + static_cast<std::uint64_t>(line));
    }
    return stamps;
}

void OutputField::PaintTimeStamps(QWidget* gutter, const QRect& area) {
    QPainter painter(gutter);
    painter.fillRect(area, palette().brush(QPalette::Active, QPalette::Window));
    // In the notices' colour: the program's words, not the unit's.
    painter.setPen(palette().color(QPalette::Active, QPalette::Link));
    painter.setFont(font());
    const int lineHeight = LineSpacing();
    const int bottom = viewport()->height();
    int top = kTextMargin;
    const std::uint64_t end = m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
    for (std::uint64_t line = TopLine(); line < end && top < bottom; ++line) {
        const int height = Layout(line).height;
        if (top + height >= area.top() && top <= area.bottom()) {
            painter.drawText(QRectF(0, top, gutter->width() - kGutterPadding, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, StampOfLine(line));
        }
        top += height;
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
        m_reportedLength = CharacterCount();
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
    const qsizetype length = CharacterCount();
    if (length > m_reportedLength) {
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(m_reportedLength),
                                            TextBetween(m_reportedLength, length));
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
    QAbstractScrollArea::focusInEvent(event);
    m_caretShown = true;
    if (m_blinkTimer == 0 && QApplication::cursorFlashTime() > 0) {
        m_blinkTimer = startTimer(QApplication::cursorFlashTime() / 2);
    }
    update();  // the focus mark
    viewport()->update();
}

void OutputField::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (m_blinkTimer != 0) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    update();
    viewport()->update();
}

void OutputField::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange &&
        (font().styleStrategy() & QFont::PreferNoShaping) == 0) {
        setFont(Unshaped(font()));
        return;
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        ForgetLayouts();
        UpdateScrollRange();
        viewport()->update();
    }
    if (event->type() == QEvent::FontChange && m_hexView != nullptr) {
        m_hexView->FitColumns();
    }
    if (event->type() == QEvent::FontChange && m_stampsAction != nullptr && TimeStampsShown()) {
        ShowTimeStamps(true);  // the gutter's width follows the font
    }
}

void OutputField::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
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
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool OutputField::ViewIsOutOfSight() const {
    const QWidget* top = window();
    // A field never shown (being built, or in a test) keeps its picture current.
    return top->isMinimized() ||
           (top->isHidden() && top->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void OutputField::LimitText(int maxCharacters) { m_limit = maxCharacters; }

int OutputField::GetWindowTextLength() const {
    if (m_scrollbackLines == 0) {
        return static_cast<int>(m_lines.ReceivedCharacters());
    }
    return static_cast<int>(WithoutFill(m_lines.Bytes().Bytes()));
}

QString OutputField::GetWindowText() const {
    const std::string_view bytes = m_lines.Bytes().Bytes();
    if (bytes.find('\0') == std::string_view::npos) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    std::string text(bytes);
    std::erase(text, '\0');
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void OutputField::Empty() {
    m_lines.Clear();
    m_shownEnd = 0;
    m_shownEndLine = 0;
    m_shownEmptied = true;
    m_topLine = 0;
    m_followsEnd = true;
    m_anchor = 0;
    m_caret = 0;
    ForgetLayouts();
    m_hexView->BytesChanged();
}

void OutputField::SetWindowText(const QString& text) {
    Empty();
    ScheduleViewUpdate();
    ReplaceSel(text);
}

void OutputField::SetCaretToEnd() { ScheduleViewUpdate(); }

void OutputField::Keep(std::string_view bytes, std::int64_t arrivedMs) {
    m_lines.Append(bytes, arrivedMs < 0 ? QDateTime::currentMSecsSinceEpoch() : arrivedMs);
}

void OutputField::ReplaceSel(const QString& text) {
    // Kept by lines, the field takes all; otherwise up to its limit.
    const qsizetype room =
        m_scrollbackLines > 0 ? text.size() : qMax<qsizetype>(0, m_limit - GetWindowTextLength());
    if (room == 0 || text.isEmpty()) {
        return;
    }
    const QByteArray bytes = text.left(room).toLatin1();
    Keep(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), -1);
    KeepScrollback();
    m_hexView->BytesChanged();
    ScheduleViewUpdate();
}

void OutputField::AppendPieces(const std::vector<std::string_view>& received, int emptiedAbove,
                               const std::vector<std::int64_t>& arrivedMs) {
    const bool stamped = arrivedMs.size() == received.size();
    const std::int64_t now = stamped ? 0 : QDateTime::currentMSecsSinceEpoch();
    if (m_scrollbackLines > 0) {
        // Kept by lines: nothing is cut or emptied; the oldest lines go.
        for (std::size_t i = 0; i < received.size(); ++i) {
            Keep(received[i], stamped ? arrivedMs[i] : now);
        }
        KeepScrollback();
        m_hexView->BytesChanged();
        ScheduleViewUpdate();
        return;
    }
    // First by lengths alone: where the field is emptied for the last time. Zero bytes are
    // fill: they count for nothing.
    std::vector<qsizetype> characters(received.size());
    std::size_t first = 0;
    bool emptied = false;
    qsizetype held = GetWindowTextLength();
    for (std::size_t i = 0; i < received.size(); ++i) {
        characters[i] = WithoutFill(received[i]);
        if (held > emptiedAbove) {
            emptied = true;
            first = i;
            held = 0;
        }
        held += qMin(qMax<qsizetype>(0, m_limit - held), characters[i]);
    }
    // Then the text that stays.
    if (emptied) {
        Empty();
    }
    qsizetype room = qMax<qsizetype>(0, m_limit - GetWindowTextLength());
    for (std::size_t i = first; i < received.size() && room > 0; ++i) {
        const qsizetype taken = qMin(room, characters[i]);
        Keep(taken == characters[i] ? received[i] : ReceivedUpTo(received[i], taken),
             stamped ? arrivedMs[i] : now);
        room -= taken;
    }
    m_hexView->BytesChanged();
    ScheduleViewUpdate();
}

void OutputField::SetScrollbackLines(std::size_t lines) {
    m_scrollbackLines = std::min(lines, kMaxScrollbackLines);
    KeepScrollback();
    m_hexView->BytesChanged();
    ScheduleViewUpdate();
}

void OutputField::KeepScrollback() {
    if (m_scrollbackLines == 0) {
        return;
    }
    const std::uint64_t firstBefore = m_lines.FirstPosition();
    const std::uint64_t lineBefore = m_lines.FirstLine();
    m_lines.KeepLines(m_scrollbackLines);
    if (m_lines.FirstLine() == lineBefore) {
        return;
    }
    ++m_pictureRevision;
    // A listener's copy loses the same start; what it has not been told of yet it never hears.
    const auto removed = static_cast<qsizetype>(m_lines.FirstPosition() - firstBefore);
    const qsizetype reported = std::min(removed, m_reportedLength);
    if (reported > 0 && AccessibleUpdatesWanted()) {
        QAccessibleTextRemoveEvent gone(this, 0, QString(reported, u' '));
        PassAccessibleUpdateOn(&gone);
    }
    m_reportedLength -= reported;
    // The selection keeps its text; what of it went is no longer selected.
    m_anchor = std::max(m_anchor, m_lines.FirstPosition());
    m_caret = std::max(m_caret, m_lines.FirstPosition());
    for (auto laid = m_layouts.begin(); laid != m_layouts.end();) {
        laid = laid->first < m_lines.FirstLine() ? m_layouts.erase(laid) : std::next(laid);
    }
    // The scroll range and whoever reads the picture follow with the next picture.
    m_shownDropped = true;
    viewport()->update();
}

void OutputField::AppendNotice(const QString& notice) {
    // The unit's text received so far comes first, then the notice, both in the picture at once.
    m_lines.AppendNotice(notice.toStdU16String());
    UpdateView(true);
}

void OutputField::ScheduleViewUpdate() {
    if (m_viewUpdate.isActive()) {
        return;
    }
    const qint64 frame = m_flooded ? kFloodFrameMs : kFrameMs;
    const qint64 since = m_lastViewUpdate.isValid() ? m_lastViewUpdate.elapsed() : frame;
    m_viewUpdate.start(static_cast<int>(qMax<qint64>(0, frame - since)));
}

void OutputField::UpdateView(bool now) {
    m_viewUpdate.stop();
    if (!now && ViewIsOutOfSight()) {
        m_viewWaitsForSight = true;
        return;
    }
    m_viewWaitsForSight = false;
    m_lastViewUpdate.start();
    const bool emptied = m_shownEmptied;
    const std::uint64_t from =
        emptied ? m_lines.FirstPosition() : std::max(m_shownEnd, m_lines.FirstPosition());
    const std::uint64_t end = m_lines.EndPosition();
    if (!emptied && !m_shownDropped && m_shownEnd == end && m_shownEndLine == m_lines.EndLine()) {
        return;
    }
    m_shownDropped = false;
    // The line that was open may have grown; lines after it are new.
    for (auto laid = m_layouts.begin(); laid != m_layouts.end();) {
        laid = laid->first + 1 >= m_shownEndLine ? m_layouts.erase(laid) : std::next(laid);
    }
    m_shownEmptied = false;
    m_flooded = end - from > kFloodCharacters;
    m_shownEnd = end;
    m_shownEndLine = m_lines.EndLine();
    ++m_pictureRevision;
    UpdateScrollRange();
    viewport()->update();
    m_gutter->update();
    // Speech takes the latest lines only: no more of a flood than that is ever looked at.
    const std::uint64_t told =
        std::max(from, end - std::min<std::uint64_t>(end, kAnnouncedCharacters + 1));
    NotePictureChange(
        AccessibleUpdatesWanted() ? TextBetween(Relative(told), Relative(end)) : QString(),
        emptied);
    if (m_pictureChanged) {
        m_pictureChanged();
    }
}

void OutputField::SetHighlights(std::vector<OutputHighlight> rules) {
    m_highlights = std::move(rules);
    ForgetLayouts();
    viewport()->update();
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

bool OutputField::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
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
