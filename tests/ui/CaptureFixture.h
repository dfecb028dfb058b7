// What every capture test starts from: the unit "Alpha" plugged in, the unit list showing it, a
// terminal open to it, and a private folder for the capture files.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "KestruneFixture.h"

// The bytes the file holds now (empty when it cannot be read).
std::string FileBytes(const QString& path);

class CaptureFixture : public KestruneFixture {
protected:
    void SetUp() override;

    // `name` in the test's own folder.
    QString PathOf(const char* name) const;
    // Presses "Stop capture".
    void StopCapture();

    QTemporaryDir m_folder;
    std::shared_ptr<SimulatedUnit> m_unit;
    DeviceTerminal* m_terminal = nullptr;
};
