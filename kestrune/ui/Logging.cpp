#include "ui/Logging.h"

#include "diagnostics/Log.h"

Q_LOGGING_CATEGORY(lcUsb, "kestrune.usb", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUnit, "kestrune.unit", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "kestrune.ui", QtInfoMsg)

namespace {

const QLoggingCategory& Category(diagnostics::LogCategory category) {
    switch (category) {
        case diagnostics::LogCategory::Usb:
            return lcUsb();
        case diagnostics::LogCategory::Unit:
            return lcUnit();
        case diagnostics::LogCategory::Ui:
            break;
    }
    return lcUi();
}

void WriteLine(diagnostics::LogCategory category, const char* line) {
    qCDebug(Category(category)).noquote() << line;
}

}  // namespace

void SetUpLogging(bool verbose) {
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    // The environment's QT_LOGGING_RULES still has the last word.
    if (verbose) QLoggingCategory::setFilterRules(QStringLiteral("kestrune.*.debug=true"));
    diagnostics::SetLogSink(&WriteLine);
    for (const auto category : {diagnostics::LogCategory::Usb, diagnostics::LogCategory::Unit,
                                diagnostics::LogCategory::Ui})
        diagnostics::SetLogEnabled(category, Category(category).isDebugEnabled());
}
