// What a screen reader finds in a terminal's output field: a read-only, multi-line text with the
// field's caret and selection, read by character, word, sentence and line. Each answer is made
// from the one line that holds the offset (words and sentences end at a line's end), so that a
// million lines cost no more than one; only the text asked for whole is built whole. The field
// reports its text changes and the user's caret moves itself.
#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <vector>

class OutputField;

class OutputFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit OutputFieldAccessible(OutputField* field);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    // A line as read: its text with its line end ('\n' but on the last line), and where the
    // pieces of one kind (characters, words with the gaps between them, sentences) begin in it,
    // its end included.
    struct ReadLine {
        int line = -1;
        int start = 0;
        QString text;
        std::vector<int> cuts;
    };
    enum class Step { Before, At, After };

    OutputField* Field() const;
    ReadLine Read(int line, QAccessible::TextBoundaryType boundaryType) const;
    QString Piece(int offset, QAccessible::TextBoundaryType boundaryType, Step step,
                  int* startOffset, int* endOffset) const;
    QString WholeLine(int line, int* startOffset, int* endOffset) const;
    int Clamped(int offset) const;
};

// Makes every output field answer with the interface above (idempotent; the field's constructor
// calls it).
void InstallOutputFieldAccessibility();
