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
};

}  // namespace

QString LowerLayerText(const std::string& words) {
    const QString source = QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
    const QString translated = QCoreApplication::translate("LowerLayerText", words.c_str());
    if (translated != source) {
        return translated;
    }
    return QString::fromLocal8Bit(words.data(), static_cast<qsizetype>(words.size()));
}
