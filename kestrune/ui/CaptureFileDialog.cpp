#include "ui/CaptureFileDialog.h"

#include <QFileInfo>
#include <QMessageBox>

CaptureFileDialog::CaptureFileDialog() : QFileDialog(nullptr, tr("Capture to file")) {
    // It asks before replacing an existing file, naming it.
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    setLabelText(QFileDialog::Accept, tr("Capture"));
}

void CaptureFileDialog::accept() {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
        // A folder is left to the dialog, which opens it.
        const QFileInfo info(chosen.constFirst());
        if (info.exists() && !info.isDir() && !info.isFile()) {
            QMessageBox::warning(
                this, QStringLiteral("Kestrune"),
                tr("Cannot capture to \"%1\": it is not a regular file.").arg(chosen.constFirst()));
            return;
        }
    }
    QFileDialog::accept();
}
