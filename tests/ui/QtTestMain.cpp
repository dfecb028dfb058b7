// Runs the tests inside a QApplication on the offscreen platform, unless the caller chose one.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/PrivateRuntimeDir.h"
#include "support/QuietOffscreen.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const PrivateRuntimeDir runtimeDir;
    DropOffscreenSizeHintsWarning();
    QApplication application(argc, argv);
    // Windows come and go all the time here; only the tests decide when to stop.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
