// Qt wants a private (0700) runtime folder and warns on every start when XDG_RUNTIME_DIR is not
// set, as under a bare Xvfb, offscreen or in a container.
#pragma once

#include <QTemporaryDir>

// Create before the QApplication and keep until it is gone: when XDG_RUNTIME_DIR is unset, points
// it at a fresh private folder that is removed at the end.
class PrivateRuntimeDir {
public:
    PrivateRuntimeDir();

private:
    QTemporaryDir m_folder;
};
