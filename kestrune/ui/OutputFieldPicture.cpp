// The field's picture: laying out and painting the lines in sight, the caret and the selection,
// and the user's keys and mouse.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/AccessibleUpdates.h"
#include "ui/OutputField.h"

namespace {

// Laid out lines kept at most; those in sight are a few dozen.
constexpr std::size_t kKeptLayouts = 4000;
// How often a drag past the edge scrolls a line.
constexpr int kDragScrollMs = 50;
// How often the scroll bar follows a flood.
constexpr qint64 kFloodBarMs = 250;

QTextCharFormat Foreground(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// What the rules colour in `text`: a later rule paints over an earlier one.
QList<QTextLayout::FormatRange> HighlightRanges(const std::vector<OutputHighlight>& rules,
                                                const QString& text) {
    QList<QTextLayout::FormatRange> ranges;
    if (rules.empty() || text.isEmpty()) {
        return ranges;
    }
    // One entry for each UTF-16 unit of the text, holding the index of the last rule that matched
    // there, or -1 for none. Overlaps are settled here, so the ranges made below never overlap and
    // come out in text order.
    std::vector<int> colourOf(static_cast<std::size_t>(text.size()), -1);
    bool any = false;
    for (std::size_t rule = 0; rule < rules.size(); ++rule) {
        const QRegularExpression& pattern = rules[rule].pattern;
        // An invalid pattern cannot be matched, and an empty one would match with no length at
        // every position and colour nothing.
        if (!pattern.isValid() || pattern.pattern().isEmpty()) {
            continue;
        }
        for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
                colourOf[static_cast<std::size_t>(i)] = static_cast<int>(rule);
                any = true;
            }
        }
    }
    if (!any) {
        return ranges;
    }
    // Runs of the same rule become one range. If rule 0 matches units 0 to 4 and rule 1 matches 3
    // to 7, the result is start 0 length 3 in the colour of rule 0, then start 3 length 5 in that
    // of rule 1. Touching matches of one rule merge.
    for (std::size_t i = 0; i < colourOf.size();) {
        std::size_t end = i + 1;
        while (end < colourOf.size() && colourOf[end] == colourOf[i]) {
            ++end;
        }
        if (colourOf[i] >= 0) {
            ranges.append({static_cast<int>(i), static_cast<int>(end - i),
                           Foreground(rules[static_cast<std::size_t>(colourOf[i])].colour)});
        }
        i = end;
    }
    return ranges;
}

}  // namespace

// ---- What the picture holds

qsizetype OutputField::CharacterCount() const {
    // Once the first kept position has reached or passed m_shownEnd nothing is left to count, and
    // the plain unsigned difference would wrap to a huge number, hence the test.
    const std::uint64_t first = m_lines.FirstPosition();
    return m_shownEnd > first ? static_cast<qsizetype>(m_shownEnd - first) : 0;
}

// Turns a position counted from the start of the kept text into one that stays the same when older
// lines go. Input outside the picture is clamped, so -5 gives the first position and anything too
// large gives the shown end.
std::uint64_t OutputField::Absolute(qsizetype position) const {
    return m_lines.FirstPosition() +
           static_cast<std::uint64_t>(std::clamp<qsizetype>(position, 0, CharacterCount()));
}

// The way back from Absolute. A position whose text has since gone becomes 0, but there is no
// upper clamp: a position past the shown end comes back larger than CharacterCount().
qsizetype OutputField::Relative(std::uint64_t position) const {
    const std::uint64_t first = m_lines.FirstPosition();
    return position > first ? static_cast<qsizetype>(position - first) : 0;
}

// m_shownEndLine is one past the last line shown. The result is at least 1 even with no text, and
// the many places that take LineCount() - 1 as the last line depend on it.
int OutputField::LineCount() const {
    const std::uint64_t first = m_lines.FirstLine();
    return static_cast<int>(std::max(m_shownEndLine, first + 1) - first);
}

// Makes the text of one line as the picture may show it. Latin-1 turns each byte into one
// character, so columns in the string can be added directly to the line's start position. The
// string owns its characters and stays valid when the stored lines change.
QString OutputField::PictureLine(std::uint64_t line) const {
    QString text;
    if (m_lines.IsNotice(line)) {
        const std::u16string_view notice = m_lines.NoticeText(line);
        text = QString(reinterpret_cast<const QChar*>(notice.data()),
                       static_cast<qsizetype>(notice.size()));
    } else {
        const std::string_view bytes = m_lines.LineBytes(line);
        if (bytes.find('\0') == std::string_view::npos) {
            text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        } else {
            const std::string kept = m_lines.LineLatin1(line);
            text = QString::fromLatin1(kept.data(), static_cast<qsizetype>(kept.size()));
        }
    }
    // The open line may have grown since the picture was last made.
    const std::uint64_t start = m_lines.LineStart(line);
    // With a start of 100, 30 characters stored and m_shownEnd at 120, only the first 20 are
    // given. A line that starts at or after the shown end gives an empty string. Everything that
    // lays out, copies or measures a line goes through this cut, so they agree with each other.
    const std::uint64_t shown = m_shownEnd > start ? m_shownEnd - start : 0;
    if (static_cast<std::uint64_t>(text.size()) > shown) {
        text.truncate(static_cast<qsizetype>(shown));
    }
    return text;
}

QString OutputField::LineText(int line) const {
    if (line < 0 || line >= LineCount()) {
        return {};
    }
    return PictureLine(m_lines.FirstLine() + static_cast<std::uint64_t>(line));
}

// Gives -1 for a line outside the picture, since 0 is a real position.
qsizetype OutputField::LinePosition(int line) const {
    if (line < 0 || line >= LineCount()) {
        return -1;
    }
    return Relative(m_lines.LineStart(m_lines.FirstLine() + static_cast<std::uint64_t>(line)));
}

int OutputField::LineOfPosition(qsizetype position) const {
    const std::uint64_t line = m_lines.LineAt(Absolute(position)) - m_lines.FirstLine();
    // The stored lines may reach further than the shown ones, so the answer is held to the last
    // line of the picture.
    return std::min(static_cast<int>(line), LineCount() - 1);
}

bool OutputField::IsNoticeLine(int line) const {
    return line >= 0 && line < LineCount() &&
           m_lines.IsNotice(m_lines.FirstLine() + static_cast<std::uint64_t>(line));
}

// Joins the parts of the lines that lie between two positions, where a line break takes one
// position. With "ab" at 0 and "cd" at 3, the range 1 to 4 takes "b" from the first line, adds the
// break because 4 is past its end at 2, then takes "c". An empty or reversed range gives an empty
// string.
QString OutputField::TextBetween(qsizetype start, qsizetype end) const {
    const std::uint64_t from = Absolute(start);
    const std::uint64_t to = Absolute(end);
    QString text;
    if (from >= to) {
        return text;
    }
    const std::uint64_t last = m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount()) - 1;
    for (std::uint64_t line = m_lines.LineAt(from); line <= last; ++line) {
        const std::uint64_t lineStart = m_lines.LineStart(line);
        if (lineStart >= to && line != m_lines.LineAt(from)) {
            break;
        }
        const QString shown = PictureLine(line);
        const std::uint64_t lineEnd = lineStart + static_cast<std::uint64_t>(shown.size());
        const std::uint64_t begin = std::max(from, lineStart);
        const std::uint64_t stop = std::min(to, lineEnd);
        if (stop > begin) {
            text += QStringView(shown).mid(static_cast<qsizetype>(begin - lineStart),
                                           static_cast<qsizetype>(stop - begin));
        }
        // The last line has no break after it, so a range that runs to the end of the text gets no
        // extra newline.
        if (to > lineEnd && line < last) {
            text += u'\n';
        }
        // The range ended inside this line or with its break; going on would only fetch a line
        // that adds nothing.
        if (to <= lineEnd + 1) {
            break;
        }
    }
    return text;
}

QString OutputField::toPlainText() const { return TextBetween(0, CharacterCount()); }

qsizetype OutputField::CaretPosition() const { return Relative(m_caret); }
qsizetype OutputField::AnchorPosition() const { return Relative(m_anchor); }
QString OutputField::SelectedText() const { return TextBetween(SelectionStart(), SelectionEnd()); }

std::vector<qsizetype> OutputField::Find(const QString& term, bool matchCase) const {
    std::vector<qsizetype> found;
    if (term.isEmpty()) {
        return found;
    }
    const std::vector<std::uint64_t> hits =
        m_lines.Find(std::u16string_view(reinterpret_cast<const char16_t*>(term.utf16()),
                                         static_cast<std::size_t>(term.size())),
                     matchCase);
    found.reserve(hits.size());
    const auto length = static_cast<std::uint64_t>(term.size());
    for (const std::uint64_t hit : hits) {
        // A hit counts only if its whole length is in the picture. Text that is stored but not yet
        // shown is left out, because a mark there would point past what can be painted or
        // selected.
        if (hit >= m_lines.FirstPosition() && hit + length <= m_shownEnd) {
            found.push_back(Relative(hit));
        }
    }
    return found;
}

// Only the pointer is kept, so the vector must outlive its use here, or be replaced by a null
// pointer, which turns the marks off. The starts must be in ascending order, as painting searches
// them by halves. After a change made inside the vector, another call brings the repaint.
void OutputField::SetFindMarks(const std::vector<qsizetype>* starts, qsizetype length,
                               qsizetype current) {
    m_marks = starts;
    m_markLength = length;
    m_currentMark = current;
    viewport()->update();
}

// Works the colours out afresh from the line's current text instead of reading them from a kept
// layout. Notices are exempt from the rules, just as in Layout.
QList<QTextLayout::FormatRange> OutputField::HighlightsOfLine(int line) const {
    if (IsNoticeLine(line)) {
        return {};
    }
    return HighlightRanges(m_highlights, LineText(line));
}

// ---- Laying out

int OutputField::TextWidth() const { return std::max(1, viewport()->width() - 2 * kTextMargin); }

int OutputField::LineSpacing() const { return fontMetrics().height(); }

// Drops the kept layouts and notes the width the next ones are made for, which UpdateScrollRange
// compares to see a resize.
void OutputField::ForgetLayouts() {
    m_layouts.clear();
    m_layoutWidth = TextWidth();
}

// Lays a line out on first need and keeps the result under its line number alone. A change of
// width, font, palette, rules or the line's own text therefore shows only once the entry has been
// dropped.
const OutputField::LaidOut& OutputField::Layout(std::uint64_t line) const {
    if (const auto found = m_layouts.find(line); found != m_layouts.end()) {
        return found->second;
    }
    // The whole store is emptied at the limit, which destroys the layouts. A reference or pointer
    // from an earlier call must not be used after a call for another line; callers here take what
    // they need first or fetch again.
    if (m_layouts.size() >= kKeptLayouts) {
        m_layouts.clear();
    }
    const QString text = PictureLine(line);
    LaidOut laid;
    laid.layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    if (m_lines.IsNotice(line)) {
        // The program's words, set apart from the unit's.
        QTextCharFormat marked;
        marked.setFontItalic(true);
        marked.setForeground(palette().brush(QPalette::Active, QPalette::Link));
        laid.layout->setFormats({{0, static_cast<int>(text.size()), marked}});
    } else if (!m_highlights.empty()) {
        laid.layout->setFormats(HighlightRanges(m_highlights, text));
    }
    laid.layout->beginLayout();
    qreal y = 0;
    // Each row is as wide as the view allows, and y sums the row heights, so the rows stack
    // without gaps. createLine gives an invalid row when the text is used up.
    for (QTextLine row = laid.layout->createLine(); row.isValid();
         row = laid.layout->createLine()) {
        row.setLineWidth(TextWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    laid.layout->endLayout();
    // Rounded up so that a fraction of a pixel is not cut off by the next line, and at least one
    // text row high, so an empty line still takes up room.
    laid.height = std::max(LineSpacing(), static_cast<int>(std::ceil(y)));
    return m_layouts.emplace(line, std::move(laid)).first->second;
}

// ---- Scrolling

std::uint64_t OutputField::TopLine() const {
    const std::uint64_t first = m_lines.FirstLine();
    return std::clamp(m_topLine, first, first + static_cast<std::uint64_t>(LineCount()) - 1);
}

// The scroll bar counts whole lines, not pixels. With room for 100 pixels and 50 lines of 20 each,
// five lines fit at the end and the maximum is 45. Only the lines at the end are laid out for
// this, however long the text is.
int OutputField::ScrollMaximum() const {
    const int room = viewport()->height() - 2 * kTextMargin;
    const std::uint64_t first = m_lines.FirstLine();
    const int count = LineCount();
    // As many of the last lines as fill the view: the bar's end shows them.
    int fitting = 0;
    int used = 0;
    for (std::uint64_t line = first + static_cast<std::uint64_t>(count); line-- > first;) {
        const int height = Layout(line).height;
        // The last line counts even when it alone is taller than the view; otherwise the maximum
        // could equal the line count and point past the text.
        if (fitting > 0 && used + height > room) {
            break;
        }
        used += height;
        ++fitting;
    }
    return std::max(0, count - fitting);
}

void OutputField::UpdateScrollRange() {
    // This must come before ScrollMaximum, which would otherwise measure lines wrapped for the old
    // width.
    if (TextWidth() != m_layoutWidth) {
        ForgetLayouts();
    }
    const std::uint64_t first = m_lines.FirstLine();
    const int maximum = ScrollMaximum();
    const bool follow = m_followsEnd && !m_viewHeld;
    // Under a flood watched from the bottom the bar would be drawn anew with every picture, and
    // drawing it costs as much as the text: it catches up a few times a second.
    if (follow && m_flooded && m_barShown.isValid() && m_barShown.elapsed() < kFloodBarMs) {
        // The view moves on while the bar stays behind, so until the timer fires m_topLine and the
        // bar's value disagree. With 100 ms gone since the bar was last set, the timer gets the
        // remaining 150. Code that starts from the bar's value calls BarNow first.
        m_topLine = first + static_cast<std::uint64_t>(maximum);
        if (!m_barCatchUp.isActive()) {
            m_barCatchUp.start(static_cast<int>(kFloodBarMs - m_barShown.elapsed()));
        }
        return;
    }
    m_barCatchUp.stop();
    m_barShown.start();
    const int room = viewport()->height() - 2 * kTextMargin;
    QScrollBar* bar = verticalScrollBar();
    // setRange and setValue can both call scrollContentsBy, which would read a half-set bar back
    // into m_topLine. The flag holds it off, and the line is stored once at the end.
    m_settingRange = true;
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, room / std::max(1, LineSpacing())));
    // A view that does not follow keeps its line, not its bar value: with m_topLine at 500, the
    // value is 20 while the first kept line is 480 and becomes 10 when that is 490. If the top
    // line itself is gone, the view starts at the first line left.
    const int value =
        follow ? maximum
               : static_cast<int>(std::min<std::uint64_t>(m_topLine > first ? m_topLine - first : 0,
                                                          static_cast<std::uint64_t>(maximum)));
    bar->setValue(value);
    m_settingRange = false;
    m_topLine = first + static_cast<std::uint64_t>(value);
}

// Does at once what the catch-up timer was waiting to do. With m_barShown invalid,
// UpdateScrollRange cannot take its early return, so the bar and m_topLine agree afterwards.
void OutputField::BarNow() {
    if (m_barCatchUp.isActive()) {
        m_barShown.invalidate();
        UpdateScrollRange();
    }
}

void OutputField::wheelEvent(QWheelEvent* event) {
    // A step counts from the lines in sight, not from where a flood's bar was last drawn.
    BarNow();
    QAbstractScrollArea::wheelEvent(event);
}

void OutputField::scrollContentsBy(int, int) {
    if (m_settingRange) {
        return;
    }
    // The bar's value is relative to the first kept line, so it is made absolute before it is
    // stored. The gutter is a widget of its own and has to be repainted with the text.
    m_topLine = m_lines.FirstLine() + static_cast<std::uint64_t>(verticalScrollBar()->value());
    viewport()->update();
    m_gutter->update();
}

int OutputField::FirstVisibleLine() const {
    return static_cast<int>(TopLine() - m_lines.FirstLine());
}

// Counts a line that is only partly in sight at the bottom. The walk ends at the line whose lower
// edge reaches the view's height, or at the last line if the text is shorter than the view.
int OutputField::LastVisibleLine() const {
    const std::uint64_t end = m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
    int top = kTextMargin;
    std::uint64_t line = TopLine();
    for (; line + 1 < end; ++line) {
        top += Layout(line).height;
        if (top >= viewport()->height()) {
            break;
        }
    }
    return static_cast<int>(line - m_lines.FirstLine());
}

// Finds a line in every case: a y above the text gives the top line and a y below it gives the
// last one. The y where that line starts is written to top, which must not be null.
std::uint64_t OutputField::LineAtY(int y, int* top) const {
    const std::uint64_t end = m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
    int lineTop = kTextMargin;
    std::uint64_t line = TopLine();
    while (line + 1 < end) {
        const int height = Layout(line).height;
        if (y < lineTop + height) {
            break;
        }
        lineTop += height;
        ++line;
    }
    *top = lineTop;
    return line;
}

// Gives -1 for a line above or below the view. Real tops begin at kTextMargin, so callers can test
// for a negative. The walk stops at the view's lower edge and so lays out no more than about a
// viewful, however far away the line is.
int OutputField::LineTop(std::uint64_t line) const {
    if (line < TopLine()) {
        return -1;
    }
    int top = kTextMargin;
    for (std::uint64_t above = TopLine(); above < line; ++above) {
        top += Layout(above).height;
        if (top >= viewport()->height()) {
            return -1;
        }
    }
    return top;
}

// Scrolls no further than needed and not at all if the line is already whole in sight. The bar is
// brought up to date first: setting a lagging bar to the value it already has would move nothing.
void OutputField::ScrollToPosition(qsizetype position) {
    BarNow();
    const std::uint64_t line = m_lines.LineAt(Absolute(position));
    const std::uint64_t first = m_lines.FirstLine();
    std::uint64_t top = TopLine();
    if (line < top) {
        top = line;
    } else if (LineTop(line) < 0 || LineTop(line) + Layout(line).height > viewport()->height()) {
        // Down as far as it takes for the line to show at the bottom.
        int used = Layout(line).height;
        top = line;
        while (top > first &&
               used + Layout(top - 1).height <= viewport()->height() - 2 * kTextMargin) {
            used += Layout(--top).height;
        }
    } else {
        return;
    }
    verticalScrollBar()->setValue(static_cast<int>(top - first));
}

// ---- Positions and places

std::uint64_t OutputField::PositionAtPoint(const QPoint& point) const {
    // Below the view with the last line in sight, the point means the end of the text, so a drag
    // past the bottom takes in all of the last line whatever its x.
    if (point.y() >= viewport()->height() && LastVisibleLine() + 1 >= LineCount()) {
        return m_shownEnd > m_lines.FirstPosition() ? m_shownEnd : m_lines.FirstPosition();
    }
    int top = 0;
    const std::uint64_t line = LineAtY(std::max(point.y(), 0), &top);
    const QTextLayout& layout = *Layout(line).layout;
    const qreal y = std::max(0, point.y() - top);
    QTextLine row;
    // If y lies below all rows, the loop runs out with row left on the last one, which is then the
    // row used.
    for (int i = 0; i < layout.lineCount(); ++i) {
        row = layout.lineAt(i);
        if (y < row.y() + row.height()) {
            break;
        }
    }
    const int column = row.isValid() ? row.xToCursor(point.x() - kTextMargin) : 0;
    return m_lines.LineStart(line) + static_cast<std::uint64_t>(std::max(0, column));
}

qsizetype OutputField::PositionAt(const QPoint& point) const {
    return Relative(PositionAtPoint(point));
}

// Gives an empty rectangle when the line is out of sight, which timerEvent tests for. LineTop may
// lay out other lines, so it is called before the reference to this line's layout is taken.
QRect OutputField::CharacterRect(qsizetype position) const {
    const std::uint64_t at = Absolute(position);
    const std::uint64_t line = m_lines.LineAt(at);
    const int top = LineTop(line);
    if (top < 0) {
        return {};
    }
    const LaidOut& laid = Layout(line);
    const int column = static_cast<int>(at - m_lines.LineStart(line));
    QTextLine row = laid.layout->lineForTextPosition(column);
    if (!row.isValid()) {
        row = laid.layout->lineAt(laid.layout->lineCount() - 1);
    }
    const qreal x = row.cursorToX(column);
    qreal next = column < laid.layout->text().size() ? row.cursorToX(column + 1) : x;
    // At the end of a line there is no next character and next equals x. An average character's
    // width stands in, so the rectangle is not empty and the caret there can be repainted.
    if (next <= x) {
        next = x + fontMetrics().averageCharWidth();
    }
    return QRect(kTextMargin + static_cast<int>(x), top + static_cast<int>(row.y()),
                 std::max(1, static_cast<int>(next - x)), static_cast<int>(row.height()));
}

// ---- Painting

void OutputField::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = event->rect();
    const std::uint64_t end = m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    QTextCharFormat marked;
    marked.setBackground(QColor(0xff, 0xec, 0x7a));
    marked.setForeground(Qt::black);
    QTextCharFormat current = marked;
    current.setBackground(QColor(0xff, 0x96, 0x32));
    const std::uint64_t selectionStart = std::min(m_anchor, m_caret);
    const std::uint64_t selectionEnd = std::max(m_anchor, m_caret);
    int top = kTextMargin;
    for (std::uint64_t line = TopLine(); line < end && top < viewport()->height(); ++line) {
        const LaidOut& laid = Layout(line);
        // Lines wholly above the area to repaint only add their height. Drawing still has to count
        // from the top line, as tops are not stored anywhere.
        if (top + laid.height < area.top()) {
            top += laid.height;
            continue;
        }
        const std::uint64_t lineStart = m_lines.LineStart(line);
        const auto length = static_cast<std::uint64_t>(laid.layout->text().size());
        QList<QTextLayout::FormatRange> over;
        if (m_marks != nullptr && !m_marks->empty()) {
            const qsizetype from = Relative(lineStart);
            // Finds the first mark that reaches into this line, even if it began on an earlier
            // one. For a line at 100 and marks of length 5 the search starts at 96, whose last
            // character is at 100; a mark at 95 ends just before the line.
            auto mark = std::lower_bound(m_marks->begin(), m_marks->end(), from - m_markLength + 1);
            for (; mark != m_marks->end() && *mark <= from + static_cast<qsizetype>(length);
                 ++mark) {
                const qsizetype begin = std::max(*mark, from);
                const qsizetype stop =
                    std::min(*mark + m_markLength, from + static_cast<qsizetype>(length));
                if (stop > begin) {
                    over.append({static_cast<int>(begin - from), static_cast<int>(stop - begin),
                                 *mark == m_currentMark ? current : marked});
                }
            }
        }
        bool endSelected = false;
        if (selectionEnd > selectionStart && selectionStart <= lineStart + length &&
            selectionEnd > lineStart) {
            const std::uint64_t begin = std::max(selectionStart, lineStart);
            const std::uint64_t stop = std::min(selectionEnd, lineStart + length);
            // The selection is added after the find marks so that it is painted over them where
            // both cover the same text.
            if (stop > begin) {
                over.append({static_cast<int>(begin - lineStart), static_cast<int>(stop - begin),
                             selected});
            }
            // A selection can hold nothing but the break. On a line at 100 with 8 characters, a
            // selection from 108 to 109 has no text to colour, but 109 is past 108, so the line
            // end is painted below. The last line has no break to show.
            endSelected = selectionEnd > lineStart + length && line + 1 < end;
        }
        const QPointF at(kTextMargin, top);
        laid.layout->draw(&painter, at, over);
        if (endSelected) {
            // The line end is selected too: a space's width of it.
            const QTextLine row = laid.layout->lineAt(laid.layout->lineCount() - 1);
            painter.fillRect(QRectF(at.x() + row.naturalTextWidth(), at.y() + row.y(),
                                    fontMetrics().horizontalAdvance(u' '), row.height()),
                             selected.background());
        }
        if (hasFocus() && m_caretShown && m_caret >= lineStart && m_caret <= lineStart + length) {
            laid.layout->drawCursor(&painter, at, static_cast<int>(m_caret - lineStart), 1);
        }
        top += laid.height;
    }
}

void OutputField::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blinkTimer) {
        m_caretShown = !m_caretShown;
        const QRect caret = CharacterRect(CaretPosition());
        // Only a strip around the caret is repainted, two pixels wider on both sides. When the
        // caret is out of sight there is no rectangle and the whole view is updated.
        viewport()->update(caret.isEmpty() ? viewport()->rect() : caret.adjusted(-2, 0, 2, 0));
        return;
    }
    if (event->timerId() == m_dragTimer) {
        QScrollBar* bar = verticalScrollBar();
        // The bar moves first, so that the same mouse point then falls on the newly shown line and
        // the selection grows by it. A mouse held still outside sends no events, so the point of
        // the last move is used.
        bar->setValue(bar->value() + (m_dragAt.y() < 0 ? -1 : 1));
        ++m_userMoves;
        MoveCaret(PositionAtPoint(m_dragAt), true);
        --m_userMoves;
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// ---- The caret and the selection

void OutputField::NoteSelectionChanged() {
    viewport()->update();
    // m_userMoves is above zero only while one of the user's own actions is being carried out.
    // Changes made by the program repaint the view but are not announced to assistive tools. Being
    // a count and not a flag, it allows such actions to nest.
    if (m_userMoves == 0 || !QAccessible::isActive()) {
        return;
    }
    if (HasSelection()) {
        QAccessibleTextSelectionEvent selection(this, static_cast<int>(SelectionStart()),
                                                static_cast<int>(SelectionEnd()));
        selection.setCursorPosition(static_cast<int>(CaretPosition()));
        QAccessible::updateAccessibility(&selection);
    }
    QAccessibleTextCursorEvent caret(this, static_cast<int>(CaretPosition()));
    QAccessible::updateAccessibility(&caret);
}

void OutputField::CaretIntoView() { ScrollToPosition(CaretPosition()); }

void OutputField::MoveCaret(std::uint64_t to, bool extend) {
    // The round trip clamps the target: Relative lifts a position before the kept text to its
    // start, and Absolute holds one past the end to the shown end. With extend the anchor stays,
    // and the selection runs from it to the caret.
    m_caret = Absolute(Relative(to));
    if (!extend) {
        m_anchor = m_caret;
    }
    m_caretShown = true;
    CaretIntoView();
    NoteSelectionChanged();
}

void OutputField::Select(qsizetype anchor, qsizetype caret) {
    m_anchor = Absolute(anchor);
    m_caret = Absolute(caret);
    CaretIntoView();
    NoteSelectionChanged();
}

void OutputField::SelectAll() {
    // This comes before the end is read, so whatever the call adds to the picture is selected too.
    // The view is deliberately not scrolled to the caret here, unlike in Select.
    CatchUp();
    m_anchor = m_lines.FirstPosition();
    m_caret = Absolute(CharacterCount());
    NoteSelectionChanged();
}

void OutputField::CopyTo(QClipboard::Mode mode) const {
    // With nothing selected the clipboard keeps what it had.
    if (HasSelection()) {
        QGuiApplication::clipboard()->setText(SelectedText(), mode);
    }
}

void OutputField::Copy() const { CopyTo(QClipboard::Clipboard); }

// Moves by rows as they are wrapped on screen, not by lines of text, and aims for the same x in
// the new row. The x is taken as a number before the walk, because fetching other lines may drop
// the layout it came from.
std::uint64_t OutputField::VisualLineMove(std::uint64_t from, int lines) const {
    std::uint64_t line = m_lines.LineAt(from);
    const std::uint64_t first = m_lines.FirstLine();
    const std::uint64_t last = first + static_cast<std::uint64_t>(LineCount()) - 1;
    const QTextLayout* layout = Layout(line).layout.get();
    const int column = static_cast<int>(from - m_lines.LineStart(line));
    QTextLine row = layout->lineForTextPosition(column);
    int index = row.isValid() ? row.lineNumber() : layout->lineCount() - 1;
    const qreal x = layout->lineAt(index).cursorToX(column);
    index += lines;
    // Index counts rows from the current line's first. One row up from row 0 gives -1; if the line
    // above has 4 rows, it becomes 3, that line's last row. Downwards, row 1 of 3 moved by 2 gives
    // 3, which becomes row 0 of the next line.
    while (index < 0 && line > first) {
        layout = Layout(--line).layout.get();
        index += layout->lineCount();
    }
    while (index >= layout->lineCount() && line < last) {
        index -= layout->lineCount();
        layout = Layout(++line).layout.get();
    }
    // Reached with an index out of range only at the first or last line, where the move stops at
    // the outermost row.
    index = std::clamp(index, 0, layout->lineCount() - 1);
    const int to = layout->lineAt(index).xToCursor(x);
    return m_lines.LineStart(line) + static_cast<std::uint64_t>(std::max(0, to));
}

std::uint64_t OutputField::WordMove(std::uint64_t from, bool forward) const {
    const std::uint64_t line = m_lines.LineAt(from);
    const std::uint64_t start = m_lines.LineStart(line);
    const QString text = PictureLine(line);
    const auto column = static_cast<qsizetype>(from - start);
    // At the edge of a line a word move just crosses the break, to the start of the next line or
    // the end of the one before, as the boundary finder sees one line only.
    if (forward && column >= text.size()) {
        return std::min(from + 1, std::max(m_shownEnd, m_lines.FirstPosition()));
    }
    if (!forward && column == 0) {
        return from > m_lines.FirstPosition() ? from - 1 : from;
    }
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(column);
    while (true) {
        // Boundaries stand at both ends of a word, so those that only end one are passed over. In
        // "one two", going forward from 0 passes 3 and stops at 4; going back from 7 stops at 4
        // straight away.
        const qsizetype next = forward ? words.toNextBoundary() : words.toPreviousBoundary();
        if (next < 0) {
            return start + static_cast<std::uint64_t>(forward ? text.size() : 0);
        }
        // To where a word begins, as in any text field.
        if ((words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) != 0 ||
            next == (forward ? text.size() : 0)) {
            return start + static_cast<std::uint64_t>(next);
        }
    }
}

void OutputField::SelectWordOrLine(std::uint64_t at, bool wholeLine) {
    const std::uint64_t line = m_lines.LineAt(at);
    const std::uint64_t start = m_lines.LineStart(line);
    const QString text = PictureLine(line);
    if (wholeLine) {
        const bool last = line + 1 >= m_lines.FirstLine() + static_cast<std::uint64_t>(LineCount());
        m_anchor = start;
        // The break belongs to a selected line, so the caret lands at the start of the next one;
        // the last line has none to include.
        m_caret = start + static_cast<std::uint64_t>(text.size()) + (last ? 0 : 1);
    } else {
        const auto column = static_cast<qsizetype>(at - start);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
        words.setPosition(std::min(column, text.size()));
        qsizetype begin = column;
        // Inside a word, or just behind one, the start is the boundary before. In "one two",
        // column 5 goes back to 4 and selects "two", while column 3, where "one" ends, goes back
        // to 0 and selects "one".
        if (!words.isAtBoundary() ||
            (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) == 0) {
            begin = std::max<qsizetype>(0, words.toPreviousBoundary());
        }
        words.setPosition(begin);
        qsizetype stop = words.toNextBoundary();
        if (stop < 0) {
            stop = text.size();
        }
        m_anchor = start + static_cast<std::uint64_t>(begin);
        m_caret = start + static_cast<std::uint64_t>(stop);
    }
    CaretIntoView();
    NoteSelectionChanged();
}

// ---- The user's keys and mouse

void OutputField::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        ++m_userMoves;
        SelectAll();
        --m_userMoves;
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool byWord = (event->modifiers() & Qt::ControlModifier) != 0;
    const std::uint64_t first = m_lines.FirstPosition();
    const std::uint64_t end = Absolute(CharacterCount());
    const int page = std::max(1, verticalScrollBar()->pageStep());
    std::uint64_t to = m_caret;
    // Finds the start or end of the wrapped row that holds the caret, for Home and End without
    // Ctrl.
    const auto rowEdge = [&](bool atEnd) {
        const std::uint64_t line = m_lines.LineAt(m_caret);
        const QTextLayout& layout = *Layout(line).layout;
        const int column = static_cast<int>(m_caret - m_lines.LineStart(line));
        QTextLine row = layout.lineForTextPosition(column);
        if (!row.isValid()) {
            row = layout.lineAt(layout.lineCount() - 1);
        }
        int edge = row.textStart();
        if (atEnd) {
            edge += row.textLength();
            // A wrapped row ends before the space it broke at.
            if (row.lineNumber() + 1 < layout.lineCount() && edge > row.textStart()) {
                // The position after the row's last character is also the start of the next row,
                // and the caret would be drawn there. For a row at 0 with length 10, End goes to
                // 9.
                --edge;
            }
        }
        return m_lines.LineStart(line) + static_cast<std::uint64_t>(edge);
    };
    switch (event->key()) {
        case Qt::Key_Left:
            // Without Shift, an arrow key first drops the selection, putting the caret at the edge
            // on that side instead of moving one further.
            to = HasSelection() && !extend ? std::min(m_anchor, m_caret)
                 : byWord                  ? WordMove(m_caret, false)
                                           : (m_caret > first ? m_caret - 1 : first);
            break;
        case Qt::Key_Right:
            to = HasSelection() && !extend ? std::max(m_anchor, m_caret)
                 : byWord                  ? WordMove(m_caret, true)
                                           : std::min(m_caret + 1, end);
            break;
        case Qt::Key_Up:
            to = VisualLineMove(m_caret, -1);
            break;
        case Qt::Key_Down:
            to = VisualLineMove(m_caret, 1);
            break;
        case Qt::Key_PageUp:
            to = VisualLineMove(m_caret, -page);
            break;
        case Qt::Key_PageDown:
            to = VisualLineMove(m_caret, page);
            break;
        case Qt::Key_Home:
            to = byWord ? first : rowEdge(false);
            break;
        case Qt::Key_End:
            to = byWord ? end : rowEdge(true);
            break;
        default:
            // Typing changes nothing; Enter and the rest belong to the window.
            event->ignore();
            // Leaves before MoveCaret, so an unhandled key neither clears the selection nor
            // scrolls the view.
            return;
    }
    ++m_userMoves;
    MoveCaret(to, extend);
    --m_userMoves;
}

void OutputField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const std::uint64_t position = PositionAtPoint(at);
    ++m_userMoves;
    // Qt reports a third click as an ordinary press, so it is told by its closeness in time and
    // place to the last double click. Dragging is not started then, or a slight movement would
    // replace the selected line.
    if (m_lastDoubleClick.isValid() &&
        m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (at - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance()) {
        SelectWordOrLine(position, true);  // a third click: the line
        // Without this a quick fourth click would count as another third one.
        m_lastDoubleClick.invalidate();
    } else {
        MoveCaret(position, (event->modifiers() & Qt::ShiftModifier) != 0);
        m_dragging = true;
    }
    --m_userMoves;
}

void OutputField::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || (event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    m_dragAt = event->position().toPoint();
    ++m_userMoves;
    MoveCaret(PositionAtPoint(m_dragAt), true);
    --m_userMoves;
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() >= viewport()->height();
    // The timer runs only while the mouse is above or below the view, and 0 means that none is
    // running. Both tests keep further moves from starting a second timer or stopping one that is
    // not there.
    if (outside && m_dragTimer == 0) {
        m_dragTimer = startTimer(kDragScrollMs);
    } else if (!outside && m_dragTimer != 0) {
        killTimer(m_dragTimer);
        m_dragTimer = 0;
    }
}

void OutputField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = false;
    if (m_dragTimer != 0) {
        killTimer(m_dragTimer);
        m_dragTimer = 0;
    }
    // Where the platform has a separate selection clipboard, as X11 does, the selected text goes
    // there when the button is let go, not at every step of the drag.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        CopyTo(QClipboard::Selection);
    }
}

void OutputField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    ++m_userMoves;
    SelectWordOrLine(PositionAtPoint(event->position().toPoint()), false);
    --m_userMoves;
    // Opens the short time in which mousePressEvent takes the next press nearby as a third click.
    m_lastDoubleClick.start();
    m_doubleClickAt = event->position().toPoint();
    if (QGuiApplication::clipboard()->supportsSelection()) {
        CopyTo(QClipboard::Selection);
    }
}
