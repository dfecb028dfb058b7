#include "ui/LowerLayerText.h"

#include <QCoreApplication>

namespace {

// Must read exactly as the lower layers write them; the translation check keeps this list and
// the translations in step, the words themselves are matched at run time.
[[maybe_unused]] constexpr const char* kWords[] = {
    QT_TRANSLATE_NOOP("LowerLayerText", "it is not a regular file"),
    QT_TRANSLATE_NOOP("LowerLayerText", "it cannot be read"),
    QT_TRANSLATE_NOOP("LowerLayerText", "it is larger than 1 MB"),
    QT_TRANSLATE_NOOP("LowerLayerText", "it holds a zero byte, so it is not a text file"),
    QT_TRANSLATE_NOOP("LowerLayerText", "it is empty"),
    // files/StillAtPath
    QT_TRANSLATE_NOOP("LowerLayerText", "the file was deleted or moved away"),
    // Why a line was not sent (unit/SendFailureText).
    QT_TRANSLATE_NOOP("LowerLayerText", "the unit is not connected"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the unit did not accept it in time"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the unit refused it"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the transfer failed"),
    // The USB library's words for why a unit could not be opened.
    QT_TRANSLATE_NOOP("LowerLayerText", "timed out"),
    QT_TRANSLATE_NOOP("LowerLayerText", "not found"),
    QT_TRANSLATE_NOOP("LowerLayerText", "device gone"),
    QT_TRANSLATE_NOOP("LowerLayerText", "device not responding"),
    QT_TRANSLATE_NOOP("LowerLayerText", "device not connected"),
    QT_TRANSLATE_NOOP("LowerLayerText", "invalid parameter"),
    QT_TRANSLATE_NOOP("LowerLayerText", "insufficient resources"),
    QT_TRANSLATE_NOOP("LowerLayerText", "operation failed"),
    QT_TRANSLATE_NOOP("LowerLayerText", "endpoint stalled"),
    QT_TRANSLATE_NOOP("LowerLayerText", "input/output error"),
    QT_TRANSLATE_NOOP("LowerLayerText", "permission denied"),
    QT_TRANSLATE_NOOP("LowerLayerText", "busy (another program or driver holds it)"),
    QT_TRANSLATE_NOOP("LowerLayerText", "not supported"),
    QT_TRANSLATE_NOOP("LowerLayerText", "out of memory"),
    QT_TRANSLATE_NOOP("LowerLayerText", "unknown error"),
};

}  // namespace

QString LowerLayerText(const std::string& words) {
    const QString source = QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
    QString translated = QCoreApplication::translate("LowerLayerText", words.c_str());
    if (translated != source) {
        return translated;
    }
    return QString::fromLocal8Bit(words.data(), static_cast<qsizetype>(words.size()));
}
