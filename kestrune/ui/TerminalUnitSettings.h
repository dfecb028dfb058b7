// The settings file's settings for one terminal's unit, applied when the terminal opens, when
// its unit comes back (maybe another device of that name) and whenever the file changes. Only
// what changed for this unit is applied again, so a choice the user made in the terminal (time
// stamps off, say) stays until the file says otherwise. Lines the file could not read are told
// in the output, each bad line once while it stays bad.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/UnitSettings.h"
#include "unit/SystemId.h"

class OutputField;
class QLineEdit;
class QuickCommands;

class TerminalUnitSettings : public QObject {
    Q_DECLARE_TR_FUNCTIONS(TerminalUnitSettings)

public:
    struct Parts {
        OutputField* output = nullptr;
        QLineEdit* input = nullptr;
        QuickCommands* quickCommands = nullptr;
    };
    // The capture dialog's time stamps, when the file sets them anew.
    using CaptureStamps = std::function<void(LineStamps stamps)>;

    // The fonts of the output and the input as they are now are the ones without a font-size.
    TerminalUnitSettings(SystemId systemId, Parts parts, QObject* parent,
                         CaptureStamps captureStamps);

    // Resolves the unit's settings as they are in force and applies what changed.
    void Apply();
    // Where the capture dialog opens for this unit; empty: the folder used last.
    QString CaptureFolder() const;
    const UnitSettings& Applied() const { return m_applied; }

private:
    void ApplyFontSize(const std::optional<double>& points);
    void TellProblems();

    std::string UnitName() const;
    // While its device says; nullopt for a site's or a serial port's unit.
    std::optional<UnitModel> Model() const;

    const SystemId m_systemId;
    Parts m_parts;
    CaptureStamps m_captureStamps;
    UnitSettings m_applied;
    bool m_appliedOnce = false;
    double m_fittedPoints = 0;
    std::size_t m_readLookedAt = 0;
    std::vector<std::string> m_problemsTold;  // in the output
};

// Where the output takes the file's scrollback and highlights for its unit.
void ApplyOutputSettings(OutputField& output, const std::optional<std::size_t>& scrollbackLines,
                         const std::vector<HighlightRule>& highlights);
