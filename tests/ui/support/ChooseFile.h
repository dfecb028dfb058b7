// Choosing a file in the toolkit's file dialog the way a user types it.
#pragma once

#include <QString>

class QFileDialog;

// Types `path` into the dialog's name field, which takes a full path wherever the dialog is, and
// accepts. True when the dialog took it and closed.
bool ChooseFile(QFileDialog& dialog, const QString& path);
