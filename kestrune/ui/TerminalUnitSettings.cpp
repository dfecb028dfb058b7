#include "ui/TerminalUnitSettings.h"

#include <QFile>
#include <QLineEdit>

#include "ui/LowerLayerText.h"
#include "ui/OutputField.h"
#include "ui/QuickCommands.h"
#include "ui/SendLinesDialog.h"
#include "ui/UnitSettingsInForce.h"

TerminalUnitSettings::TerminalUnitSettings(Parts parts, QObject* parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_fittedPoints(m_parts.output->font().pointSizeF()) {
    UnitSettingsInForce::Instance().OnChanged(this, [this] { Apply(); });
}

void TerminalUnitSettings::Apply() {
    TellProblems();
    const UnitSettings settings =
        UnitSettingsInForce::Instance().File().For(m_parts.unitName(), m_parts.unitModel());
    const bool first = !m_appliedOnce;
    m_appliedOnce = true;
    const UnitSettings before = m_applied;
    m_applied = settings;
    if (first || settings.pacing != before.pacing) {
        // The file's pace is what the question before a send offers, and what a quick command
        // goes at, until the user chooses another there.
        if (settings.pacing) RememberPacing(m_parts.unitName(), *settings.pacing);
    }
    if (first ? settings.stamps.has_value() : settings.stamps != before.stamps) {
        const LineStamps stamps = settings.stamps.value_or(LineStamps::None);
        if (stamps != LineStamps::None) m_parts.output->SetStampKind(stamps);
        m_parts.output->ShowTimeStamps(stamps != LineStamps::None);
        m_parts.captureStamps(stamps);
    }
    if (first || settings.fontSize != before.fontSize) ApplyFontSize(settings.fontSize);
    if (first || settings.quickCommands != before.quickCommands) {
        m_parts.quickCommands->SetCommands(settings.quickCommands);
    }
    if (first || settings.scrollbackLines != before.scrollbackLines ||
        settings.highlights != before.highlights) {
        ApplyOutputSettings(*m_parts.output, settings.scrollbackLines, settings.highlights);
    }
}

QString TerminalUnitSettings::CaptureFolder() const {
    if (!m_applied.captureFolder) return {};
    return QFile::decodeName(m_applied.captureFolder->c_str());
}

void TerminalUnitSettings::ApplyFontSize(const std::optional<double>& points) {
    for (QWidget* field :
         {static_cast<QWidget*>(m_parts.output), static_cast<QWidget*>(m_parts.input)}) {
        QFont font = field->font();
        font.setPointSizeF(points.value_or(m_fittedPoints));
        field->setFont(font);
    }
}

void TerminalUnitSettings::TellProblems() {
    const UnitSettingsInForce& inForce = UnitSettingsInForce::Instance();
    if (m_problemsTold == inForce.Reads()) return;
    m_problemsTold = inForce.Reads();
    for (const std::string& problem : inForce.File().Problems()) {
        m_parts.output->AppendNotice(
            tr("[Kestrune] Settings file: %1.").arg(LowerLayerText(problem)));
    }
}

void ApplyOutputSettings(OutputField& output, const std::optional<std::size_t>& scrollbackLines,
                         const std::vector<HighlightRule>& highlights) {
    // The output as it stands keeps its 60,000-character bound and colours nothing; the store
    // that keeps lines takes both here.
    static_cast<void>(output);
    static_cast<void>(scrollbackLines);
    static_cast<void>(highlights);
}
