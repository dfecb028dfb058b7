#include "ui/FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "ui/OutputField.h"

namespace {

QToolButton* Button(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // Tab reaches the button but a click does not take the focus, so typing can go on in the term.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

FindBar::FindBar(OutputField* field, std::function<void()> closed, QWidget* parent)
    : QWidget(parent), m_field(field), m_closed(std::move(closed)) {
    auto* label = new QLabel(tr("&Find:"), this);
    m_term = new QLineEdit(this);
    m_term->setObjectName(QStringLiteral("findTerm"));
    label->setBuddy(m_term);
    // Named by its label, without the shortcut mark and the colon.
    QString name = label->text().remove(u'&');
    m_term->setAccessibleName(name.endsWith(u':') ? name.chopped(1).trimmed() : name);
    // Room for a short term at least; the bar fits the window as it is, in every language, so
    // that opening it never widens the window.
    m_term->setMinimumWidth(m_term->fontMetrics().averageCharWidth() * 6);
    QToolButton* previous = Button(tr("Previous"), tr("Shift+Enter, Shift+F3"), this);
    QToolButton* next = Button(tr("Next"), tr("Enter, F3"), this);
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_term->setAccessibleDescription(
        tr("Text to find in the output; Enter goes to the next match, Shift+Enter to the "
           "previous one, Escape closes the bar"));
    m_matchCase->setAccessibleDescription(tr("Finds only text in the same case"));
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("findPosition"));
    m_position->setMinimumWidth(m_position->fontMetrics().horizontalAdvance(
        tr("%1 of %2").arg(QStringLiteral("00000"), QStringLiteral("00000"))));
    // At the bar's start, as a small cross: a second "Close" right above the terminal's own
    // read as one button stacked on the other.
    QToolButton* close = Button(QString(), tr("Escape"), this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setAccessibleName(tr("Close the find bar"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(close);
    row->addWidget(label);
    row->addWidget(m_term, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(m_matchCase);
    row->addWidget(m_position);

    connect(m_term, &QLineEdit::textChanged, this, [this] { OnTermChanged(); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { OnTermChanged(); });
    connect(previous, &QToolButton::clicked, this, [this] { FindPrevious(); });
    connect(next, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(close, &QToolButton::clicked, this, [this] { Close(); });
    m_term->installEventFilter(this);
    m_field->OnPictureChanged([this] {
        if (m_open) {
            Mark();
        }
    });

    // F3 works anywhere in the window, and opens the bar when it is closed.
    const auto stepKey = [this, parent](QKeySequence key, bool backward) {
        auto* shortcut = new QShortcut(key, parent);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, backward] {
            if (!m_open) {
                Open();
            }
            Step(backward);
        });
    };
    stepKey(QKeySequence(Qt::Key_F3), false);
    stepKey(QKeySequence(Qt::SHIFT | Qt::Key_F3), true);
    hide();
}

void FindBar::Open() {
    // Set before CatchUp, so that a picture change during it already marks.
    m_open = true;
    show();
    m_field->HoldView(true);
    m_term->setFocus(Qt::ShortcutFocusReason);
    m_term->selectAll();
    m_field->CatchUp();
    // CatchUp need not change the picture, so the marks are set here in any case. A current match
    // from before the bar was closed is kept if it still matches.
    Mark();
}

void FindBar::Close() {
    m_open = false;
    hide();
    m_field->HoldView(false);
    m_field->SetFindMarks(nullptr, 0, -1);
    if (m_closed) {
        m_closed();
    }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_term && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Taken here: the window would press its default button, or ignore Escape.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Step((key->modifiers() & Qt::ShiftModifier) != 0);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::OnTermChanged() {
    m_currentStart = -1;
    m_field->CatchUp();
    Mark();
    if (m_matches.empty()) {
        // The last term's match is no answer to this one.
        // The caret stays where it began, so that taking a letter back finds it again.
        const qsizetype caret = m_field->SelectionStart();
        m_field->Select(caret, caret);
        AnnouncePosition();
        return;
    }
    // As one types, the first match from where the last one began.
    Step(false);
}

void FindBar::Mark() {
    const QString term = m_term->text();
    const bool matchCase = m_matchCase->isChecked();
    // The same picture searched for the same term has the same matches (a step, a scroll).
    if (m_field->PictureRevision() != m_searchedRevision || term != m_searchedTerm ||
        matchCase != m_searchedCase) {
        m_matches.clear();
        m_matches = m_field->Find(term, matchCase);
        m_searchedRevision = m_field->PictureRevision();
        m_searchedTerm = term;
        m_searchedCase = matchCase;
    }
    if (!std::binary_search(m_matches.begin(), m_matches.end(), m_currentStart)) {
        m_currentStart = -1;  // emptied with the field, or no longer a match
    }
    PaintMarks();
    m_position->setText(Position());
}

void FindBar::PaintMarks() {
    // The field paints those in sight: a long scrollback may hold a match on every line.
    m_field->SetFindMarks(&m_matches, m_term->text().size(), m_currentStart);
}

void FindBar::Step(bool backward) {
    m_field->CatchUp();
    if (m_matches.empty()) {
        AnnouncePosition();
        return;
    }
    auto at = std::lower_bound(m_matches.begin(), m_matches.end(), m_currentStart);
    if (m_currentStart < 0) {
        // None chosen yet: the nearest from the caret (the start of the field at first).
        const qsizetype caret = m_field->SelectionStart();
        at = std::lower_bound(m_matches.begin(), m_matches.end(), caret);
        if (backward) {
            at = at == m_matches.begin() ? m_matches.end() - 1 : at - 1;
        } else if (at == m_matches.end()) {
            at = m_matches.begin();
        }
    } else if (backward) {
        at = at == m_matches.begin() ? m_matches.end() - 1 : at - 1;
    } else {
        at = at + 1 == m_matches.end() ? m_matches.begin() : at + 1;
    }
    m_currentStart = *at;
    // The match becomes the selection, to copy; the view scrolls only as far as it takes.
    m_field->Select(m_currentStart, m_currentStart + m_term->text().size());
    Mark();
    AnnouncePosition();
}

void FindBar::AnnouncePosition() {
    const QString position = Position();
    if (position.isEmpty()) {
        return;
    }
    if (m_currentStart < 0) {
        m_field->Announce(position);
        return;
    }
    const QString line = m_field->LineText(m_field->LineOfPosition(m_currentStart));
    m_field->Announce(tr("%1: %2").arg(position, line.trimmed()));
}

QString FindBar::Position() const {
    if (m_term->text().isEmpty()) {
        return {};
    }
    if (m_matches.empty()) {
        return tr("No matches");
    }
    const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), m_currentStart);
    if (m_currentStart < 0 || at == m_matches.end()) {
        return tr("%1 matches").arg(m_matches.size());
    }
    // Starts 3, 10 and 20 with 10 current read "2 of 3".
    return tr("%1 of %2").arg(at - m_matches.begin() + 1).arg(m_matches.size());
}
