/*
 * Shows text from outside the program literally, by fixing the format or escaping the text before
 * Qt can guess at markup.
 */
#include "ui/PlainTextBoxes.h"

#include <QPointer>
#include <QTextDocument>

QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QWidget* parent) {
    // Made without text, so the plain format is in force before the text arrives.
    auto* box = new QMessageBox(icon, title, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

void WarnPlainly(QWidget* parent, const QString& text) {
    // The parent may go while the box runs its loop, and takes the box with it.
    const QPointer<QMessageBox> box = NewPlainMessageBox(
        QMessageBox::Warning, QStringLiteral("Kestrune"), text, QMessageBox::Ok, parent);
    box->exec();
    // Null if the parent took the box along; deleting null does nothing.
    delete box.data();
}

QString PlainWindowTitle(const QString& title) {
    QString shown = title;
    // Qt shows a doubled mark as one literal "[*]".
    return shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
