// The layers' log seam as the program routes it: off by default, on with --verbose, each line in
// its kestrune.* category.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "diagnostics/Log.h"
#include "ui/Logging.h"

namespace {

// Checks which log lines reach Qt's message handler before and after verbose logging is switched
// on. Record takes the place of the handler and gathers each line with its category in received,
// which the test clears first and compares at the end.
QStringList received;

void Record(QtMsgType, const QMessageLogContext& context, const QString& message) {
    received << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

TEST(LoggingTest, OffByDefaultAndEveryCategoryOnWithVerbose) {
    // Rules from the environment take precedence over those set in code and could switch
    // categories on or off here.
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) GTEST_SKIP() << "QT_LOGGING_RULES is set";
    const QtMessageHandler previous = qInstallMessageHandler(&Record);
    received.clear();

    SetUpLogging(false);
    Diagnostics::Log(Diagnostics::LogCategory::Usb, "arrival %d", 1);
    EXPECT_FALSE(Diagnostics::LogEnabled(Diagnostics::LogCategory::Usb));
    EXPECT_TRUE(received.isEmpty()) << received.join('\n').toStdString();

    SetUpLogging(true);
    Diagnostics::Log(Diagnostics::LogCategory::Usb, "arrival %d", 2);
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "opened %s", "unit");
    Diagnostics::Log(Diagnostics::LogCategory::Ui, "window %s", "drawn");
    qInstallMessageHandler(previous);
    EXPECT_EQ(received, (QStringList{"kestrune.usb: arrival 2", "kestrune.unit: opened unit",
                                     "kestrune.ui: window drawn"}));
    // Filter rules hold for the whole process, so they are emptied for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

}  // namespace
