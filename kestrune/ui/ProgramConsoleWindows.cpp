#include <windows.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "ui/ProgramConsole.h"

namespace {

bool IsSet(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Qt sends log lines to the debugger unless it finds a console window, which a program started
// from a pipe or a service does not have: they go to stderr wherever it leads.
void ToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString line = qFormatLogMessage(type, context, message);
    if (line.isNull()) return;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

void UseStartingConsole() {
    bool output = IsSet(GetStdHandle(STD_OUTPUT_HANDLE));
    bool error = IsSet(GetStdHandle(STD_ERROR_HANDLE));
    if ((!output || !error) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!output) output = std::freopen("CONOUT$", "w", stdout) != nullptr;
        if (!error) error = std::freopen("CONOUT$", "w", stderr) != nullptr;
    }
    if (error) qInstallMessageHandler(&ToStandardError);
}
