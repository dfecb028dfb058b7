/*
 * Lines from the lower layers reach WriteLine, which logs them at debug level under the matching
 * Qt category. SetUpLogging installs that route and tells the layers which categories are on.
 */
#include "ui/Logging.h"

#include "diagnostics/Log.h"

// With QtInfoMsg as the threshold, debug lines stay off until a rule enables them.
Q_LOGGING_CATEGORY(lcUsb, "kestrune.usb", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUnit, "kestrune.unit", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "kestrune.ui", QtInfoMsg)

namespace {

const QLoggingCategory& Category(Diagnostics::LogCategory category) {
    switch (category) {
        case Diagnostics::LogCategory::Usb:
            return lcUsb();
        case Diagnostics::LogCategory::Unit:
            return lcUnit();
        case Diagnostics::LogCategory::Ui:
            break;
    }
    return lcUi();
}

void WriteLine(Diagnostics::LogCategory category, const char* line) {
    qCDebug(Category(category)).noquote() << line;
}

}  // namespace

void SetUpLogging(bool verbose) {
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    // The environment's QT_LOGGING_RULES still has the last word.
    if (verbose) QLoggingCategory::setFilterRules(QStringLiteral("kestrune.*.debug=true"));
    Diagnostics::SetLogSink(&WriteLine);
    // Read after the filter rules are set, and only once: a rule changed later does not reach
    // these flags.
    for (const auto category : {Diagnostics::LogCategory::Usb, Diagnostics::LogCategory::Unit,
                                Diagnostics::LogCategory::Ui})
        Diagnostics::SetLogEnabled(category, Category(category).isDebugEnabled());
}
