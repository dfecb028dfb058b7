#include "ui/OutputField.h"

#include <QTextCursor>

OutputField::OutputField(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_viewUpdate.setSingleShot(true);
    m_viewUpdate.setInterval(0);
    connect(&m_viewUpdate, &QTimer::timeout, this, [this] { UpdateView(); });
}

void OutputField::LimitText(int maxCharacters) { m_limit = maxCharacters; }

void OutputField::SetWindowText(const QString& text) {
    m_text.clear();
    m_shownLength = 0;
    m_viewCleared = true;
    m_viewUpdate.start();
    ReplaceSel(text);
}

void OutputField::SetCaretToEnd() { m_viewUpdate.start(); }

void OutputField::ReplaceSel(const QString& text) {
    const qsizetype room = qMax<qsizetype>(0, m_limit - m_text.size());
    if (room == 0 || text.isEmpty()) {
        return;
    }
    m_text += text.left(room);
    if (!m_viewUpdate.isActive()) {
        m_viewUpdate.start();
    }
}

void OutputField::UpdateView() {
    if (m_viewCleared) {
        clear();
        m_viewCleared = false;
        m_lastShownWasCarriageReturn = false;
    }
    QString shown;
    shown.reserve(m_text.size() - m_shownLength);
    for (qsizetype i = m_shownLength; i < m_text.size(); ++i) {
        const QChar c = m_text[i];
        const bool carriageReturn = c == u'\r';
        if (c == u'\n' && m_lastShownWasCarriageReturn) {
            // The line feed of a CR LF pair: the CR has broken the line already.
        } else if (carriageReturn) {
            shown += u'\n';
        } else {
            shown += c;
        }
        m_lastShownWasCarriageReturn = carriageReturn;
    }
    m_shownLength = m_text.size();
    moveCursor(QTextCursor::End);
    if (!shown.isEmpty()) {
        insertPlainText(shown);
    }
    ensureCursorVisible();
}
