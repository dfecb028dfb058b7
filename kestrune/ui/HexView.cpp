/*
 * Shows a byte buffer as hex rows in a scroll area and lets the user select and copy a range. The
 * view keeps no bytes of its own: anchor and caret are stream offsets, made into indexes by taking
 * off FirstOffset(). So m_bytes must outlive the view, and BytesChanged() must run after a change
 * before anything is copied. Keys and mouse meet in MoveCaret(), which clamps, scrolls and
 * repaints. Resizes and font changes run FitColumns() before UpdateScrollRange(), because the
 * range depends on the font's row height and character width.
 */
#include "ui/HexView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "output/HexRows.h"
#include "output/ReceivedBytes.h"

namespace {

constexpr int kMargin = 4;

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HexView::HexView(const ReceivedBytes& bytes, QWidget* parent)
    : QAbstractScrollArea(parent), m_bytes(bytes) {
    setFocusPolicy(Qt::StrongFocus);
    // A bar that came and went would change the viewport's width, and with it the font
    // FitColumns() picks.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(tr("Received bytes in hex"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_followsEnd = value == verticalScrollBar()->maximum();
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));

    m_copyHex = new QAction(tr("&Copy as hex"), this);
    m_copyHex->setShortcut(QKeySequence::Copy);
    connect(m_copyHex, &QAction::triggered, this, [this] { CopyAsHex(); });
    m_copyText = new QAction(tr("Copy as &text"), this);
    m_copyText->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_copyText, &QAction::triggered, this, [this] { CopyAsText(); });
    m_selectAll = new QAction(tr("Select &All"), this);
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    connect(m_selectAll, &QAction::triggered, this, [this] { SelectAll(); });
    for (QAction* action : {m_copyHex, m_copyText, m_selectAll}) {
        // Each shortcut works only while this view itself has the focus, so Ctrl+C stays free for
        // the window's other widgets. It needs the addAction() below to work at all.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
}

std::uint64_t HexView::FirstOffset() const { return m_bytes.FirstOffset(); }

std::uint64_t HexView::EndOffset() const { return m_bytes.FirstOffset() + m_bytes.Size(); }

// Rows begin at multiples of kHexRowBytes in the stream, not at the oldest byte kept: with 16
// bytes a row and a first offset of 37, the first row starts at 32. Bytes thus keep their column
// when older ones are dropped.
std::uint64_t HexView::RowStartOffset() const {
    return FirstOffset() / kHexRowBytes * kHexRowBytes;
}

std::size_t HexView::RowCount() const { return HexRowCount(FirstOffset(), m_bytes.Size()); }

int HexView::RowHeight() const { return fontMetrics().height(); }

int HexView::CharacterWidth() const { return fontMetrics().horizontalAdvance(QLatin1Char('M')); }

// Whole rows only: 204 pixels with rows of 20 give 10. At least 1, so that paging still moves in a
// very low viewport.
int HexView::VisibleRowCount() const {
    return std::max(1, (viewport()->height() - kMargin) / RowHeight());
}

void HexView::BytesChanged() {
    const std::uint64_t end = EndOffset();
    // The end only grows while bytes arrive, so a smaller one means the buffer was emptied, even
    // if it has been filled again since. The old offsets would then name other bytes.
    if (end < m_knownEnd || m_bytes.Size() == 0) {
        // Emptied: what was selected is gone.
        m_anchor = m_caret = end;
    }
    m_knownEnd = end;
    // Dropped bytes leave the selection; what is left of it stays.
    m_anchor = std::clamp(m_anchor, FirstOffset(), end);
    // With 100 to 300 selected and the first offset now 200, 200 to 300 stays selected. If all of
    // it was dropped, both ends meet at the first offset and the selection is empty.
    m_caret = std::clamp(m_caret, FirstOffset(), end);
    if (isVisible()) {
        UpdateScrollRange();
        viewport()->update();
    }
}

void HexView::UpdateScrollRange() {
    // Read before setRange(), which may move the value and so run the valueChanged handler that
    // rewrites m_followsEnd.
    const bool follows = m_followsEnd;
    const int rows = static_cast<int>(std::min<std::size_t>(RowCount(), INT_MAX));
    verticalScrollBar()->setRange(0, std::max(0, rows - VisibleRowCount()));
    verticalScrollBar()->setPageStep(VisibleRowCount());
    verticalScrollBar()->setSingleStep(1);
    // A longer range leaves the value where it was: with 20 rows in sight, going from 100 to 101
    // rows moves the maximum from 80 to 81, and the view has to be moved along.
    if (follows) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    m_followsEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    const int width = static_cast<int>(HexRowWidth()) * CharacterWidth() + 2 * kMargin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    FitColumns();
    UpdateScrollRange();
}

void HexView::FitColumns() {
    // A row is a few columns wider than the text the output was sized for: the output's font,
    // made smaller as far as it takes for a whole row to fit (within reason).
    QFont fitted = parentWidget() != nullptr ? parentWidget()->font() : font();
    // Each fit starts from the parent's size, not from the one set last time, so the text grows
    // back when the view widens. A font sized in pixels reports -1 here; the loop is then skipped
    // and the font taken as it is.
    const qreal largest = fitted.pointSizeF();
    const int room = viewport()->width() - 2 * kMargin;
    // Goes down in half points to the first size that fits. If none does, the smallest size tried
    // stays, 6 when starting from 10, and the horizontal bar reaches the rest.
    for (qreal size = largest; size >= 6 && largest > 0; size -= 0.5) {
        fitted.setPointSizeF(size);
        // In whole pixels, as the rows are painted.
        if (QFontMetrics(fitted).horizontalAdvance(QLatin1Char('M')) *
                static_cast<int>(HexRowWidth()) <=
            room) {
            break;
        }
    }
    if (fitted != font()) {
        // setFont() sends FontChange before it returns; the flag keeps changeEvent() from fitting
        // again inside this fit.
        m_fitting = true;
        setFont(fitted);
        m_fitting = false;
    }
}

void HexView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting) {
        FitColumns();
        UpdateScrollRange();
        viewport()->update();
    }
}

void HexView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    const int height = RowHeight();
    const int width = CharacterWidth();
    const int left = kMargin - horizontalScrollBar()->value();
    const QColor selectedBack =
        palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t rows = RowCount();
    const std::string_view bytes = m_bytes.Bytes();
    for (std::size_t row = first; row < rows; ++row) {
        const int top = kMargin / 2 + static_cast<int>(row - first) * height;
        if (top > event->rect().bottom()) {
            break;
        }
        const std::uint64_t rowStart = RowStartOffset() + row * kHexRowBytes;
        // The selection behind the bytes it covers, in both parts.
        for (std::size_t column = 0; column < kHexRowBytes; ++column) {
            const std::uint64_t offset = rowStart + column;
            if (offset < SelectionStart() || offset >= SelectionEnd()) {
                continue;
            }
            const bool lastInRow = column + 1 == kHexRowBytes || offset + 1 == SelectionEnd();
            // Widths in characters: two digits and a space make 3, the wider gap in the middle of
            // the row makes 4, and the last selected byte of a row gets 2, so the mark ends with
            // its digits. Selecting columns 6 to 8 gives 3, 4 and 2.
            const int hexWidth = lastInRow ? 2 : (column + 1 == kHexRowBytes / 2 ? 4 : 3);
            painter.fillRect(left + static_cast<int>(HexDigitsColumn(column)) * width, top,
                             hexWidth * width, height, selectedBack);
            painter.fillRect(left + static_cast<int>(HexTextColumn(column)) * width, top, width,
                             height, selectedBack);
        }
        const QString text = Latin1(HexRow(bytes, FirstOffset(), row));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(left, top + fontMetrics().ascent(), text.left(8));
        painter.setPen(palette().color(QPalette::Text));
        for (std::size_t column = 0; column < kHexRowBytes; ++column) {
            const std::uint64_t offset = rowStart + column;
            const bool selected = offset >= SelectionStart() && offset < SelectionEnd();
            painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
            const auto hex = static_cast<qsizetype>(HexDigitsColumn(column));
            const auto shown = static_cast<qsizetype>(HexTextColumn(column));
            painter.drawText(left + static_cast<int>(hex) * width, top + fontMetrics().ascent(),
                             text.mid(hex, 2));
            painter.drawText(left + static_cast<int>(shown) * width, top + fontMetrics().ascent(),
                             text.mid(shown, 1));
        }
        // The caret, before the byte it stands at, while the view has the focus.
        if (hasFocus() && m_caret >= rowStart &&
            (m_caret < rowStart + kHexRowBytes ||
             (m_caret == EndOffset() && row + 1 == rows && m_caret == rowStart + kHexRowBytes))) {
            // Behind a full last row there is no further row for the caret: with that row starting
            // at 16 and the end at 32, a caret at 32 gets column 16 and is drawn after the digits
            // of column 15.
            const auto column = static_cast<std::size_t>(m_caret - rowStart);
            const int x =
                column < kHexRowBytes
                    ? left + static_cast<int>(HexDigitsColumn(column)) * width
                    : left + static_cast<int>(HexDigitsColumn(kHexRowBytes - 1) + 2) * width;
            painter.fillRect(x - 1, top, 2, height, palette().color(QPalette::Text));
        }
    }
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

QStringList HexView::VisibleRows() const {
    QStringList rows;
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t last =
        std::min(RowCount(), first + static_cast<std::size_t>(VisibleRowCount()));
    for (std::size_t row = first; row < last; ++row) {
        rows << Latin1(HexRow(m_bytes.Bytes(), FirstOffset(), row));
    }
    return rows;
}

std::uint64_t HexView::OffsetAt(const QPoint& point) const {
    const int width = CharacterWidth();
    const int y = std::max(0, point.y() - kMargin / 2);
    const std::size_t row = static_cast<std::size_t>(verticalScrollBar()->value()) +
                            static_cast<std::size_t>(y / RowHeight());
    const int x = point.x() - kMargin + horizontalScrollBar()->value();
    int nearest = 0;
    if (x >= 0) {
        HexByteColumnAt(static_cast<std::size_t>(x / width), nearest);
    }
    // May lie before the first byte or past the last: with a first offset of 37 the top row starts
    // at 32, so column 2 gives 34, which is clamped to 37.
    const std::uint64_t offset =
        RowStartOffset() + row * kHexRowBytes + static_cast<std::uint64_t>(nearest);
    return std::clamp(offset, FirstOffset(), EndOffset());
}

void HexView::MoveCaret(std::uint64_t to, bool extend) {
    m_caret = std::clamp(to, FirstOffset(), EndOffset());
    if (!extend) {
        m_anchor = m_caret;
    }
    ScrollToCaret();
    viewport()->update();
}

void HexView::ScrollToCaret() {
    const auto row = static_cast<int>((m_caret - RowStartOffset()) / kHexRowBytes);
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value()) {
        bar->setValue(row);
    } else if (row >= bar->value() + VisibleRowCount()) {
        // Just far enough to make the row the lowest whole one in sight. A caret behind a full
        // last row gives a row one past the end; setValue() limits that to the maximum.
        bar->setValue(row - VisibleRowCount() + 1);
    }
}

void HexView::SelectAll() {
    m_anchor = FirstOffset();
    m_caret = EndOffset();
    viewport()->update();
}

std::string HexView::SelectedHex() const {
    const std::string_view bytes =
        m_bytes.Bytes().substr(static_cast<std::size_t>(SelectionStart() - FirstOffset()),
                               static_cast<std::size_t>(SelectionEnd() - SelectionStart()));
    return HexCopy(bytes, SelectionStart());
}

std::string HexView::SelectedText() const {
    return TextCopy(
        m_bytes.Bytes().substr(static_cast<std::size_t>(SelectionStart() - FirstOffset()),
                               static_cast<std::size_t>(SelectionEnd() - SelectionStart())));
}

void HexView::CopyAsHex() {
    if (HasSelection()) {
        QApplication::clipboard()->setText(Latin1(SelectedHex()));
    }
}

void HexView::CopyAsText() {
    if (HasSelection()) {
        QApplication::clipboard()->setText(Latin1(SelectedText()));
    }
}

void HexView::keyPressEvent(QKeyEvent* event) {
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool whole = (event->modifiers() & Qt::ControlModifier) != 0;
    const std::uint64_t rowStart =
        RowStartOffset() + (m_caret - RowStartOffset()) / kHexRowBytes * kHexRowBytes;
    const auto page = static_cast<std::uint64_t>(VisibleRowCount()) * kHexRowBytes;
    switch (event->key()) {
        case Qt::Key_Left:
            // Offsets are unsigned: going below zero would wrap to a huge value, which MoveCaret()
            // would clamp to the end instead of the start.
            MoveCaret(m_caret > 0 ? m_caret - 1 : 0, extend);
            return;
        case Qt::Key_Right:
            MoveCaret(m_caret + 1, extend);
            return;
        case Qt::Key_Up:
            MoveCaret(m_caret >= kHexRowBytes ? m_caret - kHexRowBytes : 0, extend);
            return;
        case Qt::Key_Down:
            MoveCaret(m_caret + kHexRowBytes, extend);
            return;
        case Qt::Key_PageUp:
            MoveCaret(m_caret >= page ? m_caret - page : 0, extend);
            return;
        case Qt::Key_PageDown:
            MoveCaret(m_caret + page, extend);
            return;
        case Qt::Key_Home:
            MoveCaret(whole ? FirstOffset() : rowStart, extend);
            return;
        case Qt::Key_End:
            // One past the row's last byte, since the end of a selection is not part of it: from
            // 20, Shift+End goes to 32 and selects 20 to 31.
            MoveCaret(whole ? EndOffset() : rowStart + kHexRowBytes, extend);
            return;
        default:
            break;
    }
    // The keys handled above return early, because the base class would scroll with them as well.
    QAbstractScrollArea::keyPressEvent(event);
}

void HexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        MoveCaret(OffsetAt(event->position().toPoint()),
                  (event->modifiers() & Qt::ShiftModifier) != 0);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void HexView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) != 0) {
        // The press has set the anchor, so dragging moves only the caret. Below the lower edge
        // OffsetAt() gives rows out of sight, and MoveCaret() scrolls to them.
        MoveCaret(OffsetAt(event->position().toPoint()), true);
    }
}

void HexView::contextMenuEvent(QContextMenuEvent* event) {
    m_copyHex->setEnabled(HasSelection());
    m_copyText->setEnabled(HasSelection());
    QMenu menu(this);
    menu.addActions({m_copyHex, m_copyText, m_selectAll});
    if (!m_outputActions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(m_outputActions);
    }
    menu.exec(event->globalPos());
}

void HexView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The selection's colour, the caret and the frame all depend on the focus.
    viewport()->update();
}

void HexView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
