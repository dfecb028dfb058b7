/*
 * Puts Filter in front of the current message handler, which g_previous keeps so that other
 * messages still reach it.
 */
#include "support/QuietOffscreen.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()")) {
        return;
    }
    if (g_previous != nullptr) {
        g_previous(type, context, message);
    }
}

}  // namespace

void DropOffscreenSizeHintsWarning() {
    // Installing twice would store Filter in g_previous and make it call itself endlessly.
    if (g_previous == nullptr) {
        g_previous = qInstallMessageHandler(Filter);
    }
}
