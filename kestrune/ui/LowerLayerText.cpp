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
    // Why a site was not reached, where the words are ours rather than ssh's (sites/RemoteSite).
    QT_TRANSLATE_NOOP("LowerLayerText", "kestrune-term there did not answer within 30 s"),
    // Why a site's session was ended: it broke the protocol or a bound (sites/RemoteSite).
    QT_TRANSLATE_NOOP("LowerLayerText", "the site sent a frame for a unit it had not named"),
    QT_TRANSLATE_NOOP("LowerLayerText",
                      "the site sent a frame for a unit the desktop had not opened"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the site sent more than the desktop allowed"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the site sent a unit name longer than 256 bytes"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the site named more than 1024 units"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the site gave two units the same name"),
    QT_TRANSLATE_NOOP("LowerLayerText",
                      "the site named more than 2048 different units in this run"),
    QT_TRANSLATE_NOOP("LowerLayerText", "the site's units changed more than 100 times a second"),
    QT_TRANSLATE_NOOP("LowerLayerText",
                      "the site told who is on its units more than 100 times a second"),
    QT_TRANSLATE_NOOP("LowerLayerText",
                      "the site replayed more than 65536 bytes of a unit's earlier output"),
    QT_TRANSLATE_NOOP("LowerLayerText",
                      "the site replayed a unit's earlier output twice for one opening"),
    // serial/SerialPortDevice
    QT_TRANSLATE_NOOP("LowerLayerText", "not a serial port (no character device)"),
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
