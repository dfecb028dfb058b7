#include "ui/DisplayName.h"

#include <QCoreApplication>

QString DisplayName(const std::string& name) {
    QString shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            break;
        }
        const bool control = byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
        shown += control ? QChar(u'?') : QChar(byte);
    }
    // An invisible row in the list, a title that ends in nothing: a person could not tell it is
    // a unit at all.
    if (shown.trimmed().isEmpty()) {
        return QCoreApplication::translate("DisplayName", kUnnamedUnitText);
    }
    return shown;
}
