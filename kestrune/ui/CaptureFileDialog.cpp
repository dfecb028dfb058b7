#include "ui/CaptureFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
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
    m_stampKind = new QComboBox(this);
    m_stampKind->setObjectName(QStringLiteral("stampKind"));
    m_stampKind->addItem(tr("Local time"), static_cast<int>(LineStamps::Local));
    m_stampKind->addItem(tr("UTC"), static_cast<int>(LineStamps::Utc));
    m_stampKind->addItem(tr("Time since the previous line"),
                         static_cast<int>(LineStamps::SincePrevious));
    m_stampKind->setAccessibleName(tr("Time stamps"));
    m_stampKind->setToolTip(
        tr("Local [YYYY-MM-DD HH:MM:SS.mmm], UTC [YYYY-MM-DD HH:MM:SS.mmmZ], or the seconds "
           "since the previous line began [+SSSSS.mmm]"));
    m_stampKind->setEnabled(false);
    connect(m_stampLines, &QCheckBox::toggled, m_stampKind, &QWidget::setEnabled);
    m_asReceived = new QCheckBox(tr("Store the bytes e&xactly as received"), this);
    m_asReceived->setObjectName(QStringLiteral("asReceived"));
    m_asReceived->setToolTip(
        tr("Leaves every line feed as it came; otherwise each LF is stored as CR LF"));
    m_earlierOutput = new QCheckBox(tr("Capture the &earlier output the site replayed too"), this);
    m_earlierOutput->setObjectName(QStringLiteral("earlierOutput"));
    m_earlierOutput->setToolTip(
        tr("Writes the unit's output from before this terminal was opened, as the site kept it, "
           "ahead of the live output"));
    m_earlierOutput->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* stamps = new QHBoxLayout;
        stamps->addWidget(m_stampLines);
        stamps->addWidget(m_stampKind);
        stamps->addStretch();
        grid->addLayout(stamps, grid->rowCount(), 0, 1, grid->columnCount());
        grid->addWidget(m_asReceived, grid->rowCount(), 0, 1, grid->columnCount());
        grid->addWidget(m_earlierOutput, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

CaptureFormatChoice CaptureFileDialog::FormatChoice() const {
    return {static_cast<LineStamps>(m_stampKind->currentData().toInt()), m_asReceived->isChecked()};
}

void CaptureFileDialog::SetFormatChoice(const CaptureFormatChoice& choice) {
    const int index = m_stampKind->findData(static_cast<int>(choice.stampKind));
    m_stampKind->setCurrentIndex(index >= 0 ? index : 0);
    m_asReceived->setChecked(choice.asReceived);
}

void CaptureFileDialog::OfferEarlierOutput(bool chosen) {
    m_earlierOutput->setChecked(chosen);
    m_earlierOutput->show();
}

bool CaptureFileDialog::CapturesEarlierOutput() const {
    return m_earlierOutput->isVisibleTo(this) && m_earlierOutput->isChecked();
}

void CaptureFileDialog::Propose(const QString& folder, const QString& fileName) {
    setDirectory(folder);
    selectFile(fileName);
}

bool CaptureFileDialog::StampsLines() const { return m_stampLines->isChecked(); }

void CaptureFileDialog::SetStampsLines(bool stamped) { m_stampLines->setChecked(stamped); }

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
