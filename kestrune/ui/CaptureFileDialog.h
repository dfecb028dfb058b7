// The save dialog of "Capture": a path that exists but is not a regular file (a named pipe, a
// device) is refused while the dialog stays open, before any question about replacing it.
#pragma once

#include <QCoreApplication>
#include <QFileDialog>

class CaptureFileDialog : public QFileDialog {
    Q_DECLARE_TR_FUNCTIONS(CaptureFileDialog)

public:
    CaptureFileDialog();

    void accept() override;
};
