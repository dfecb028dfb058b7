#include "ui/DisplayName.h"

#include <QCoreApplication>
#include <string_view>

#include "sites/RemoteSites.h"

namespace {

// `endAtZero`: a local unit's name is padded with zero characters; a site's is not.
QString Shown(std::string_view name, bool endAtZero) {
    QString shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 && endAtZero) {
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

}  // namespace

QString DisplayName(const std::string& name) {
    std::string_view unitName;
    std::string_view label;
    if (SplitSiteUnitName(name, unitName, label)) {
        return Shown(unitName, false) + QStringLiteral(" @ ") + Shown(label, false);
    }
    return Shown(name, true);
}
