/*
 * Points XDG_RUNTIME_DIR at an owner-only temporary folder, leaving a value already set alone; if
 * the folder cannot be made, nothing changes.
 */
#include "support/PrivateRuntimeDir.h"

#include <QDir>
#include <QFile>

PrivateRuntimeDir::PrivateRuntimeDir()
    : m_folder(QDir::tempPath() + QStringLiteral("/kestrune-xdg-XXXXXX")) {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && m_folder.isValid()) {
        QFile::setPermissions(m_folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
}
