// What a paste into a line field would insert: Ctrl+V (or the platform's paste key), Shift+Insert,
// a middle click where the system has a selection clipboard, and text dropped on the field.
#pragma once

#include <QString>
#include <optional>

class QEvent;
class QLineEdit;

// The text `event` would paste into `field`; nullopt for any other event.
std::optional<QString> TextPastedBy(const QEvent* event);
// The field's text as it would read with `pasted` in place of its selection, or at its cursor.
QString TextWithPaste(const QLineEdit& field, const QString& pasted);
