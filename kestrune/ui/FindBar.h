// The find bar of a terminal window: searches the text its output field shows, marks every match,
// moves between them (wrapping at either end) and says where it is ("2 of 7"). While it is open,
// text arriving keeps the current match and the view where they are.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class OutputField;
class QCheckBox;
class QLabel;
class QLineEdit;

class FindBar : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(FindBar)

public:
    // `closed` runs when the user closes the bar (Escape or its close button).
    FindBar(OutputField* field, std::function<void()> closed, QWidget* parent);

    // Shows the bar and puts the focus in its term, all of it selected.
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    void FindNext() { Step(false); }
    void FindPrevious() { Step(true); }

    QLineEdit* Term() const { return m_term; }
    QCheckBox* MatchCase() const { return m_matchCase; }
    // "n of m", "m matches" before one is chosen, "No matches", or empty without a term.
    QString Position() const;
    int MatchCount() const { return static_cast<int>(m_matches.size()); }
    // Where the current match starts in the field's picture; -1 when there is none.
    qsizetype CurrentStart() const { return m_currentStart; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Searches again and marks; the current match stays while it is still there.
    void Mark();
    void PaintMarks();
    void Step(bool backward);
    void OnTermChanged();
    // Speaks where the search is, and the current match's line, to a screen reader.
    void AnnouncePosition();

    OutputField* m_field;
    std::function<void()> m_closed;
    QLineEdit* m_term = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QLabel* m_position = nullptr;
    bool m_open = false;
    std::vector<qsizetype> m_matches;  // starts in the picture's text
    // What m_matches were found in and for.
    quint64 m_searchedRevision = 0;
    QString m_searchedTerm;
    bool m_searchedCase = false;
    qsizetype m_currentStart = -1;
};
