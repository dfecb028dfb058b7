/*
 * Finds out what a paste would bring before the field takes it: one function reads the text from
 * the event, the other works out the resulting line on a copy, so neither changes the field.
 */
#include "ui/PastedText.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

std::optional<QString> TextPastedBy(const QEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // The modifiers must equal Shift alone, so Ctrl+Shift+Insert does not pass this test.
            const bool shiftInsert =
                key->key() == Qt::Key_Insert && key->modifiers() == Qt::ShiftModifier;
            if (key->matches(QKeySequence::Paste) || shiftInsert) {
                return clipboard->text(QClipboard::Clipboard);
            }
            return std::nullopt;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
                return clipboard->text(QClipboard::Selection);
            }
            return std::nullopt;
        }
        case QEvent::Drop: {
            const QMimeData* data = static_cast<const QDropEvent*>(event)->mimeData();
            if (data != nullptr && data->hasText()) {
                return data->text();
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

QString TextWithPaste(const QLineEdit& field, const QString& pasted) {
    QString text = field.text();
    if (field.hasSelectedText()) {
        // The selection goes in the same step: with "bc" selected in "abcd", pasting "X" gives
        // "aXd", and an empty paste gives "ad". The field's maximum length and validator are not
        // applied here.
        return text.replace(field.selectionStart(), field.selectedText().size(), pasted);
    }
    return text.insert(field.cursorPosition(), pasted);
}
