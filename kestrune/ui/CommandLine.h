// The program's command line: `Kestrune [--simulate[=N]] [--help]`.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    bool valid = true;
    bool help = false;
    int simulatedUnits = 0;  // 0: real units; otherwise demo mode with this many virtual units
    QString error;
};

inline constexpr int kDefaultSimulatedUnits = 2;
inline constexpr int kMaxSimulatedUnits = 16;

// `arguments` as QCoreApplication::arguments() gives them, program name first.
CommandLine ParseCommandLine(const QStringList& arguments);
QString UsageText();
