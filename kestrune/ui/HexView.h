// The received bytes as hex rows: offset, 16 bytes in hex, the same bytes as Latin-1 text (zero
// bytes and control codes as '.'). Only the rows in sight are painted, so it costs the same for
// a screenful as for a million lines. A range of bytes is selected with the mouse or with Shift
// and the arrow keys, and copied as hex (Ctrl+C) or as text (Ctrl+Shift+C). The view follows new
// bytes while it is scrolled to the bottom.
#pragma once

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <cstdint>
#include <string>

class QAction;
class ReceivedBytes;

class HexView : public QAbstractScrollArea {
    Q_DECLARE_TR_FUNCTIONS(HexView)

public:
    HexView(const ReceivedBytes& bytes, QWidget* parent);

    // The bytes changed: new ones at the end, old ones dropped, or all of them gone.
    void BytesChanged();

    // The selection as stream offsets, [start, end); empty when nothing is selected.
    std::uint64_t SelectionStart() const { return std::min(m_anchor, m_caret); }
    std::uint64_t SelectionEnd() const { return std::max(m_anchor, m_caret); }
    bool HasSelection() const { return m_anchor != m_caret; }
    void SelectAll();
    // The selected bytes as hex pairs ("0d 0a", a line per row), or as text (fill left out).
    std::string SelectedHex() const;
    std::string SelectedText() const;
    void CopyAsHex();
    void CopyAsText();

    QAction* CopyHexAction() const { return m_copyHex; }
    QAction* CopyTextAction() const { return m_copyText; }
    // Actions of the output's own, shown in this view's context menu after its own.
    void AddMenuActions(const QList<QAction*>& actions) { m_outputActions = actions; }
    // Takes the output's font, smaller as far as it takes for a whole row to fit the width.
    void FitColumns();
    // Rows in sight, top first, as painted (tests and screen readers).
    QStringList VisibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::size_t RowCount() const;
    int RowHeight() const;
    int CharacterWidth() const;
    int VisibleRowCount() const;
    void UpdateScrollRange();
    // The stream offset of the place under `point` (between bytes: before the nearest one).
    std::uint64_t OffsetAt(const QPoint& point) const;
    // Moves the caret (extending the selection with Shift) and scrolls it into view.
    void MoveCaret(std::uint64_t to, bool extend);
    void ScrollToCaret();
    std::uint64_t FirstOffset() const;
    std::uint64_t EndOffset() const;
    std::uint64_t RowStartOffset() const;  // where the first row begins

    const ReceivedBytes& m_bytes;
    std::uint64_t m_anchor = 0;
    std::uint64_t m_caret = 0;
    std::uint64_t m_knownEnd = 0;
    bool m_followsEnd = true;
    bool m_fitting = false;
    QAction* m_copyHex = nullptr;
    QAction* m_copyText = nullptr;
    QAction* m_selectAll = nullptr;
    QList<QAction*> m_outputActions;
};
