#include "ui/TerminalUnitSettings.h"

#include <QFile>
#include <QLineEdit>
#include <map>

#include "ui/LowerLayerText.h"
#include "ui/OutputField.h"
#include "ui/OutputHighlight.h"
#include "ui/QuickCommands.h"
#include "ui/SendLinesDialog.h"
#include "ui/UnitSettingsInForce.h"
#include "unit/SystemRegistry.h"

namespace {

// The pace the file gave each unit last, until a change takes it out: tells the file's pace
// among the remembered ones from a choice made in the question, also in a terminal opened later.
std::map<std::string, PacingRule>& PacesFromFile() {
    static std::map<std::string, PacingRule> paces;
    return paces;
}

void TakeFilesPace(const std::string& unitName, const std::optional<PacingRule>& pacing) {
    const auto given = PacesFromFile().find(unitName);
    if (pacing) {
        RememberPacing(unitName, *pacing);
        PacesFromFile()[unitName] = *pacing;
    } else if (given != PacesFromFile().end()) {
        // Taken out of the file: none again, unless the user chose another meanwhile.
        if (RememberedPacing(unitName) == given->second) RememberPacing(unitName, PacingRule{});
        PacesFromFile().erase(given);
    }
}

}  // namespace

TerminalUnitSettings::TerminalUnitSettings(SystemId systemId, Parts parts, QObject* parent,
                                           CaptureStamps captureStamps)
    : QObject(parent),
      m_systemId(systemId),
      m_parts(parts),
      m_captureStamps(std::move(captureStamps)),
      m_fittedPoints(m_parts.output->font().pointSizeF()) {
    UnitSettingsInForce::Instance().OnChanged(this, [this] { Apply(); });
}

void TerminalUnitSettings::Apply() {
    TellProblems();
    const UnitSettings settings = UnitSettingsInForce::Instance().File().For(UnitName(), Model());
    const bool first = !m_appliedOnce;
    m_appliedOnce = true;
    const UnitSettings before = m_applied;
    m_applied = settings;
    if (first || settings.pacing != before.pacing) {
        // The file's pace is what the question before a send offers, and what a quick command
        // goes at, until the user chooses another there.
        TakeFilesPace(UnitName(), settings.pacing);
    }
    if (first ? settings.stamps.has_value() : settings.stamps != before.stamps) {
        const LineStamps stamps = settings.stamps.value_or(LineStamps::None);
        if (stamps != LineStamps::None) m_parts.output->SetStampKind(stamps);
        m_parts.output->ShowTimeStamps(stamps != LineStamps::None);
        m_captureStamps(stamps);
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

std::string TerminalUnitSettings::UnitName() const {
    std::string name;
    SystemRegistry::Instance()->GetSystemName(m_systemId, name);
    return name;
}

std::optional<UnitModel> TerminalUnitSettings::Model() const {
    UnitModel model{};
    if (!SystemRegistry::Instance()->GetSystemModel(m_systemId, model.vendorId, model.productId)) {
        return std::nullopt;
    }
    return model;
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
    if (m_readLookedAt == inForce.Reads()) return;
    m_readLookedAt = inForce.Reads();
    for (const std::string& problem : ProblemsToTell(inForce.File(), m_problemsTold)) {
        m_parts.output->AppendNotice(
            tr("[Kestrune] Settings file: %1.").arg(LowerLayerText(problem)));
    }
}

void ApplyOutputSettings(OutputField& output, const std::optional<std::size_t>& scrollbackLines,
                         const std::vector<HighlightRule>& highlights) {
    output.SetScrollbackLines(scrollbackLines.value_or(0));
    std::vector<OutputHighlight> rules;
    rules.reserve(highlights.size());
    for (const HighlightRule& rule : highlights) {
        // The output's text is Latin-1, byte n as character n: the pattern is read the same way,
        // so it matches the bytes the settings file's check compiled it for.
        QRegularExpression pattern(
            QString::fromLatin1(rule.pattern.data(), static_cast<qsizetype>(rule.pattern.size())),
            QRegularExpression::MultilineOption);
        const QColor colour(
            QString::fromLatin1(rule.colour.data(), static_cast<qsizetype>(rule.colour.size())));
        if (!pattern.isValid() || !colour.isValid()) continue;
        rules.push_back({std::move(pattern), colour});
    }
    output.SetHighlights(std::move(rules));
}
