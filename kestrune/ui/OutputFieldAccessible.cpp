/*
 * Answers accessibility queries about an output field by translating them into calls on the field,
 * keeping no text, caret or selection of its own. The factory registered at the end makes one of
 * these objects when the toolkit asks for an interface to a field. Offsets from the toolkit are
 * ints counted in the picture's text from the first line held, so they are checked or clamped here
 * before they reach the field. The before, at and after queries share one path: find the line that
 * holds the offset, cut that line into pieces, then pick a piece, stepping into a neighbouring
 * line when needed.
 */
#include "ui/OutputFieldAccessible.h"

#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "ui/OutputField.h"

namespace {

// The toolkit's offsets are int while the field counts in qsizetype. A value past the int range
// sticks at the largest int instead of wrapping to a negative offset.
int ToInt(qsizetype value) {
    return static_cast<int>(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

// The answer when there is no such piece: both offsets -1 and an empty string. An empty piece that
// does have a place reports real offsets instead.
QString Nothing(int* startOffset, int* endOffset) {
    *startOffset = -1;
    *endOffset = -1;
    return {};
}

QAccessibleInterface* OutputFieldInterface(const QString& /*className*/, QObject* object) {
    // The field has no meta-object of its own: the toolkit asks by its base classes' names.
    if (auto* field = dynamic_cast<OutputField*>(object)) {
        return new OutputFieldAccessible(field);
    }
    // Null leaves the object to the toolkit's other factories.
    return nullptr;
}

}  // namespace

OutputFieldAccessible::OutputFieldAccessible(OutputField* field)
    : QAccessibleWidget(field, QAccessible::EditableText) {}

// The cast holds because the constructor accepts nothing but an OutputField.
OutputField* OutputFieldAccessible::Field() const { return static_cast<OutputField*>(widget()); }

QAccessible::State OutputFieldAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = Field()->focusPolicy() != Qt::NoFocus;
    state.focused = Field()->hasFocus();
    return state;
}

QString OutputFieldAccessible::text(QAccessible::Text type) const {
    // The text is read through the text interface; as a value it would be built whole each time.
    if (type == QAccessible::Value) {
        return {};
    }
    return QAccessibleWidget::text(type);
}

void* OutputFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        // The cast must come before the conversion to void*: the text interface is the second
        // base, so its address differs from that of the whole object, and the caller casts the
        // void* straight back to the text interface.
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// ---- Caret and selection

int OutputFieldAccessible::Clamped(int offset) const {
    // The count itself is allowed, as the caret may stand after the last character. A negative
    // offset becomes 0; -1 does not mean the end here, as it does when text is read.
    return std::clamp(offset, 0, characterCount());
}

void OutputFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    // Without a selection, or for an index other than 0, both offsets stay 0.
    if (selectionIndex == 0 && Field()->HasSelection()) {
        *startOffset = ToInt(Field()->SelectionStart());
        *endOffset = ToInt(Field()->SelectionEnd());
    }
}

int OutputFieldAccessible::selectionCount() const { return Field()->HasSelection() ? 1 : 0; }

// The field has one selection: another replaces it, the caret at its end.
void OutputFieldAccessible::addSelection(int startOffset, int endOffset) {
    Field()->Select(Clamped(startOffset), Clamped(endOffset));
}

void OutputFieldAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0 && Field()->HasSelection()) {
        // Selecting from the caret to the caret drops the selection and leaves the caret where it
        // was.
        Field()->Select(Field()->CaretPosition(), Field()->CaretPosition());
    }
}

void OutputFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) {
        Field()->Select(Clamped(startOffset), Clamped(endOffset));
    }
}

int OutputFieldAccessible::cursorPosition() const { return ToInt(Field()->CaretPosition()); }

void OutputFieldAccessible::setCursorPosition(int position) {
    Field()->Select(Clamped(position), Clamped(position));
}

// ---- Text

int OutputFieldAccessible::characterCount() const { return ToInt(Field()->CharacterCount()); }

QString OutputFieldAccessible::text(int startOffset, int endOffset) const {
    const int count = characterCount();
    // An end of -1 means up to the last character. With 10 characters, (4, -1) reads 4 to 10,
    // while (7, 3) is reversed and gives an empty string.
    const int end = endOffset == -1 ? count : std::clamp(endOffset, 0, count);
    const int start = std::clamp(startOffset, 0, count);
    return start < end ? Field()->TextBetween(start, end) : QString();
}

OutputFieldAccessible::ReadLine OutputFieldAccessible::Read(
    int line, QAccessible::TextBoundaryType boundaryType) const {
    ReadLine read;
    read.line = line;
    read.start = ToInt(Field()->LinePosition(line));
    read.text = Field()->LineText(line);
    if (line + 1 < Field()->LineCount()) {
        read.text += u'\n';
    }
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    if (boundaryType == QAccessible::WordBoundary) {
        type = QTextBoundaryFinder::Word;
    } else if (boundaryType == QAccessible::SentenceBoundary) {
        type = QTextBoundaryFinder::Sentence;
    }
    // There is one more cut than there are pieces. Empty text keeps the single cut 0 and so has no
    // piece, which only the last line can be, since the others carry their line end. For words,
    // "ab cd" with its line end gives the cuts 0, 2, 3, 5, 6.
    read.cuts.push_back(0);
    if (read.text.isEmpty()) {
        return read;
    }
    QTextBoundaryFinder finder(type, read.text);
    const int end = static_cast<int>(read.text.size());
    // As the toolkit reads words and sentences: a piece runs from one start or end of an item to
    // the next, so the gap between two words is a piece of its own.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < end; at = finder.toNextBoundary()) {
        // Each grapheme boundary counts, so a surrogate pair or a letter with its combining mark
        // stays one character. For words and sentences, a boundary that neither starts nor ends an
        // item is passed over.
        if (type == QTextBoundaryFinder::Grapheme ||
            (finder.boundaryReasons() &
             (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))) {
            read.cuts.push_back(static_cast<int>(at));
        }
    }
    // The loop stops short of the end, so the end is added here exactly once.
    read.cuts.push_back(end);
    return read;
}

// Gives the same text as Read without searching for boundaries. The end offset includes the line
// end, so it equals the start of the next line.
QString OutputFieldAccessible::WholeLine(int line, int* startOffset, int* endOffset) const {
    QString shown = Field()->LineText(line);
    if (line + 1 < Field()->LineCount()) {
        shown += u'\n';
    }
    *startOffset = ToInt(Field()->LinePosition(line));
    *endOffset = *startOffset + static_cast<int>(shown.size());
    return shown;
}

QString OutputFieldAccessible::Piece(int offset, QAccessible::TextBoundaryType boundaryType,
                                     Step step, int* startOffset, int* endOffset) const {
    const int count = characterCount();
    if (offset == -1) {
        // An offset of -1 stands for the end of the text; other negative offsets are refused
        // below.
        offset = count;
    }
    if (offset < 0 || offset > count) {
        return Nothing(startOffset, endOffset);
    }
    const int line = Field()->LineOfPosition(offset);
    const int lines = Field()->LineCount();
    if (boundaryType == QAccessible::NoBoundary) {
        if (step != Step::At) {
            return Nothing(startOffset, endOffset);
        }
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        // Lines and paragraphs are the same here: lines as received, not as wrapped on the screen.
        const int wanted = line + (step == Step::Before ? -1 : step == Step::After ? 1 : 0);
        if (wanted < 0 || wanted >= lines) {
            return Nothing(startOffset, endOffset);
        }
        return WholeLine(wanted, startOffset, endOffset);
    }

    const ReadLine read = Read(line, boundaryType);
    const auto piece = [&](const ReadLine& of, std::size_t first) {
        *startOffset = of.start + of.cuts[first];
        *endOffset = of.start + of.cuts[first + 1];
        return of.text.mid(of.cuts[first], of.cuts[first + 1] - of.cuts[first]);
    };
    // Example by word: a line starts at 10 and reads "ab cd" plus its line end. Offset 13 is
    // column 3, and the first cut above 3 is 5, so the piece begins at cut 3: At gives "cd" (13 to
    // 15), Before the space (12 to 13), After the line end (15 to 16).
    const int column = offset - read.start;
    const int length = static_cast<int>(read.text.size());
    const std::size_t pieces = read.cuts.size() - 1;
    // The piece that begins at or before the offset.
    const auto from = static_cast<std::size_t>(
        std::upper_bound(read.cuts.begin(), read.cuts.end(), column) - read.cuts.begin() - 1);
    switch (step) {
        case Step::At:
            if (column < length) {
                return piece(read, from);
            }
            // The end of the last line: the piece it ends, but no character is there.
            if (boundaryType == QAccessible::CharBoundary) {
                return Nothing(startOffset, endOffset);
            }
            // On an empty last line the answer is an empty piece at the offset itself, not -1.
            if (pieces == 0) {
                *startOffset = offset;
                *endOffset = offset;
                return {};
            }
            return piece(read, pieces - 1);
        case Step::Before: {
            // At the very end of the text this index equals the number of pieces, so the one
            // before it is the last piece. From inside a word, the result is the piece before that
            // word, not the word's own beginning.
            if (from > 0) {
                return piece(read, from - 1);
            }
            if (line == 0) {
                return Nothing(startOffset, endOffset);
            }
            // An earlier line has at least its line end, hence at least two cuts, so the
            // subtraction cannot wrap.
            const ReadLine previous = Read(line - 1, boundaryType);
            return piece(previous, previous.cuts.size() - 2);
        }
        case Step::After: {
            if (column >= length) {
                return Nothing(startOffset, endOffset);
            }
            if (from + 1 < pieces) {
                return piece(read, from + 1);
            }
            if (line + 1 >= lines) {
                return Nothing(startOffset, endOffset);
            }
            const ReadLine next = Read(line + 1, boundaryType);
            if (next.cuts.size() < 2) {
                return Nothing(startOffset, endOffset);  // the empty last line
            }
            return piece(next, 0);
        }
    }
    return Nothing(startOffset, endOffset);
}

QString OutputFieldAccessible::textBeforeOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
    return Piece(offset, boundaryType, Step::Before, startOffset, endOffset);
}

QString OutputFieldAccessible::textAfterOffset(int offset,
                                               QAccessible::TextBoundaryType boundaryType,
                                               int* startOffset, int* endOffset) const {
    return Piece(offset, boundaryType, Step::After, startOffset, endOffset);
}

QString OutputFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    return Piece(offset, boundaryType, Step::At, startOffset, endOffset);
}

// The text has no attributes: one run over all of it.
QString OutputFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const int count = characterCount();
    if (offset == -1) {
        offset = count;
    }
    // The end of the text is accepted too, so a caret standing there still gets the run.
    if (offset < 0 || offset > count) {
        return Nothing(startOffset, endOffset);
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}

// ---- Places on the screen

QRect OutputFieldAccessible::characterRect(int offset) const {
    if (offset < 0 || offset > characterCount()) {
        return {};
    }
    const QRect inViewport = Field()->CharacterRect(offset);
    if (inViewport.isEmpty()) {
        return {};
    }
    // Screen readers work in screen coordinates, the field in its viewport's. Only the corner
    // needs mapping; the size stays the same.
    return QRect(Field()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int OutputFieldAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inViewport = Field()->viewport()->mapFromGlobal(point);
    // The field would give the nearest position for a point outside as well, so such points are
    // turned away first.
    if (!Field()->viewport()->rect().contains(inViewport)) {
        return -1;
    }
    return ToInt(Field()->PositionAt(inViewport));
}

void OutputFieldAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The end first, so that the start is in sight when both cannot be.
    Field()->ScrollToPosition(Clamped(endIndex));
    Field()->ScrollToPosition(Clamped(startIndex));
}

void InstallOutputFieldAccessibility() {
    static bool installed = false;  // window thread only
    if (!installed) {
        installed = true;
        // The factory serves the whole process, so one registration covers every field.
        QAccessible::installFactory(&OutputFieldInterface);
    }
}
