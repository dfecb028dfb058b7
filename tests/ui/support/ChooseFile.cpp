/*
 * Puts the path in fileNameEdit and invokes accept by name, because QFileDialog keeps that slot
 * protected.
 */
#include "support/ChooseFile.h"

#include <QFileDialog>
#include <QLineEdit>

bool ChooseFile(QFileDialog& dialog, const QString& path) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
        return false;
    }
    name->setText(path);
    QMetaObject::invokeMethod(&dialog, "accept");
    return !dialog.isVisible();
}
