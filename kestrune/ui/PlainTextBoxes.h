// Message boxes, window titles and tool tips for text that comes from outside the program: unit
// names, ssh's words, file names and paths. Qt would take such text for rich text when it looks
// like HTML, which lets a unit or a site style a box, link out of it or load a picture from disk.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A box that shows its text as plain text; the caller opens or runs it.
QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QWidget* parent);

// The warning box "Kestrune" with an OK button, run modally, its text plain.
void WarnPlainly(QWidget* parent, const QString& text);

// A window title that shows a unit's name as it is: Qt takes "[*]" in a title for the mark of a
// modified document and drops it.
QString PlainWindowTitle(const QString& title);

// A tool tip that shows the text as it is (Qt treats tool tips that look like HTML as HTML).
QString PlainToolTip(const QString& text);
