#include "ui/CaptureFileDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "files/RegularFile.h"
#include "ui/PlainTextBoxes.h"

CaptureFileDialog::CaptureFileDialog() : QFileDialog(nullptr, tr("Capture to file")) {
    setFileMode(QFileDialog::AnyFile);
    setAcceptMode(QFileDialog::AcceptSave);
    setLabelText(QFileDialog::Accept, tr("Capture"));
    // The question about an existing file is ours (it offers appending), and the time-stamp
    // option lives in the dialog's own layout, which a platform dialog would not have.
    setOption(QFileDialog::DontConfirmOverwrite);
    setOption(QFileDialog::DontUseNativeDialog);
    m_stampLines = new QCheckBox(tr("&Time-stamp each line"), this);
    m_stampLines->setObjectName(QStringLiteral("stampLines"));
    m_stampLines->setToolTip(tr("Writes [YYYY-MM-DD HH:MM:SS.mmm] before each received line"));
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(m_stampLines, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

void CaptureFileDialog::Propose(const QString& folder, const QString& fileName) {
    setDirectory(folder);
    selectFile(fileName);
}

bool CaptureFileDialog::StampsLines() const { return m_stampLines->isChecked(); }

void CaptureFileDialog::accept() {
    m_appends = false;
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
        // A folder is left to the dialog, which opens it.
        const QFileInfo info(chosen.constFirst());
        const PathKind kind = KindOfPath(QFile::encodeName(info.filePath()).toStdString());
        if (kind == PathKind::Other) {
            WarnPlainly(
                this,
                tr("Cannot capture to \"%1\": it is not a regular file.").arg(chosen.constFirst()));
            return;
        }
        if (kind == PathKind::RegularFile) {
            QMessageBox question(
                QMessageBox::Question, tr("Capture to file"),
                tr("\"%1\" already exists.\nReplace it, or add the capture to its end?")
                    .arg(info.fileName()),
                QMessageBox::Yes | QMessageBox::No, this);
            question.setTextFormat(Qt::PlainText);
            question.button(QMessageBox::Yes)->setText(tr("&Replace"));
            QPushButton* append = question.addButton(tr("&Append"), QMessageBox::AcceptRole);
            question.button(QMessageBox::No)->setText(tr("Cancel"));
            question.setDefaultButton(QMessageBox::No);
            question.setEscapeButton(QMessageBox::No);
            question.exec();
            if (question.clickedButton() == append) {
                m_appends = true;
            } else if (question.clickedButton() != question.button(QMessageBox::Yes)) {
                return;
            }
        }
    }
    QFileDialog::accept();
}
