#include "ui/CommandLine.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.help = true;
        } else if (argument == QLatin1String("--simulate")) {
            result.simulatedUnits = kDefaultSimulatedUnits;
        } else if (argument.startsWith(QLatin1String("--simulate="))) {
            bool number = false;
            const int count = argument.mid(11).toInt(&number);
            if (!number || count < 1 || count > kMaxSimulatedUnits) {
                result.valid = false;
                result.error = QStringLiteral("--simulate takes a number of units from 1 to %1").arg(kMaxSimulatedUnits);
                return result;
            }
            result.simulatedUnits = count;
        } else {
            result.valid = false;
            result.error = QStringLiteral("unknown argument: %1").arg(argument);
            return result;
        }
    }
    return result;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: Kestrune [--simulate[=N]]\n"
        "A text terminal to telephone-system units attached by USB.\n"
        "\n"
        "  --simulate[=N]  demo mode: N virtual units (default %1, at most %2) and a\n"
        "                  Simulator window that plugs them in and out and streams text\n"
        "  -h, --help      this text\n")
        .arg(kDefaultSimulatedUnits)
        .arg(kMaxSimulatedUnits);
}
