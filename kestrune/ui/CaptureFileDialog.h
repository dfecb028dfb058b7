// The save dialog of "Capture": proposes a file name, offers time stamps per line (local, UTC or
// since the previous line) and the bytes exactly as received, and asks
// whether an existing file is replaced or appended to. A path that exists but is not a regular
// file (a named pipe, a device) is refused while the dialog stays open, before any question.
#pragma once

#include <QCoreApplication>
#include <QFileDialog>

#include "session/CaptureFile.h"

class QCheckBox;
class QComboBox;

class CaptureFileDialog : public QFileDialog {
    Q_DECLARE_TR_FUNCTIONS(CaptureFileDialog)

public:
    CaptureFileDialog();

    // Opens in `folder` with `fileName` typed in the name field.
    void Propose(const QString& folder, const QString& fileName);
    // After acceptance: the chosen file exists and the user chose to add to its end.
    bool Appends() const { return m_appends; }
    bool StampsLines() const;
    // What the time-stamp option shows when the dialog opens.
    void SetStampsLines(bool stamped);
    CaptureFormatChoice FormatChoice() const;
    // What the stamp kind and "exactly as received" show when the dialog opens.
    void SetFormatChoice(const CaptureFormatChoice& choice);
    // A site replayed its unit's earlier output: the dialog offers to capture that too, with
    // `chosen` as the option's state; without this the option is not shown.
    void OfferEarlierOutput(bool chosen);
    bool CapturesEarlierOutput() const;

    void accept() override;

private:
    QCheckBox* m_stampLines = nullptr;
    QComboBox* m_stampKind = nullptr;
    QCheckBox* m_asReceived = nullptr;
    QCheckBox* m_earlierOutput = nullptr;
    bool m_appends = false;
};
