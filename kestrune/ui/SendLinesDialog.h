// The question before many lines go to a unit: how many, the first few, and the pace. A block
// sent to a telephone system by mistake can do harm, so nothing goes without this answer.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <string>
#include <vector>

#include "pacing/LinePacer.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

class SendLinesDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(SendLinesDialog)

public:
    static constexpr int kPreviewLines = 5;

    SendLinesDialog(QWidget* parent, const QString& unitName, const std::vector<std::string>& lines,
                    const PacingRule& pacing);

    // The pace chosen; meaningful once the dialog was accepted.
    PacingRule Pacing() const;

private:
    void ShowWhatTheChoiceNeeds();

    QComboBox* m_wait = nullptr;
    QLineEdit* m_prompt = nullptr;
    QSpinBox* m_delay = nullptr;
    QSpinBox* m_timeout = nullptr;
};

// The pace last chosen for a unit's terminal, kept while the program runs.
PacingRule RememberedPacing(const std::string& unitName);
void RememberPacing(const std::string& unitName, const PacingRule& pacing);
