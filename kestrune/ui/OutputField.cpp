#include "ui/OutputField.h"

#include <QTextCursor>

OutputField::OutputField(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void OutputField::LimitText(int maxCharacters) { m_limit = maxCharacters; }

void OutputField::SetWindowText(const QString& text) {
    m_text.clear();
    m_lastShownWasCarriageReturn = false;
    clear();
    ReplaceSel(text);
}

void OutputField::SetCaretToEnd() {
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void OutputField::ReplaceSel(const QString& text) {
    const qsizetype room = qMax<qsizetype>(0, m_limit - m_text.size());
    const QString accepted = text.left(room);
    if (accepted.isEmpty()) {
        return;
    }
    m_text += accepted;

    QString shown;
    shown.reserve(accepted.size());
    for (const QChar c : accepted) {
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
    if (!shown.isEmpty()) {
        insertPlainText(shown);
    }
}
