/*
 * Asks before lines are sent and turns a PacingRule into form fields and back. The constructor
 * fills the fields from the rule it is given, and Pacing builds a new rule from them, keeping only
 * the wait that is chosen. The dialog sends nothing and stores nothing itself: the caller reads
 * Pacing after acceptance and may hand it to RememberPacing, from where RememberedPacing returns
 * it for the next dialog.
 */
#include "ui/SendLinesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <map>

namespace {

// Stored as item data in the combo box, so the code depends neither on the order of the items nor
// on their translated labels.
enum WaitChoice { kWaitNothing, kWaitEcho, kWaitPrompt, kWaitDelay };

// Built at first use and kept until the program ends. No lock guards the map, so its callers must
// share one thread.
std::map<std::string, PacingRule>& Remembered() {
    static std::map<std::string, PacingRule> rules;
    return rules;
}

// Each byte becomes one character, so no byte value is refused and toLatin1 in Pacing gives the
// same bytes back.
QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PacingRule RememberedPacing(const std::string& unitName) {
    // Looked up with find, as operator[] would add an entry for a unit that has none.
    const auto found = Remembered().find(unitName);
    if (found != Remembered().end()) return found->second;
    return PacingRule{};
}

void RememberPacing(const std::string& unitName, const PacingRule& pacing) {
    Remembered()[unitName] = pacing;
}

SendLinesDialog::SendLinesDialog(QWidget* parent, const QString& unitName,
                                 const std::vector<std::string>& lines, const PacingRule& pacing)
    : QDialog(parent) {
    setWindowTitle(tr("Send lines"));
    setObjectName(QStringLiteral("sendLinesDialog"));
    const qsizetype count = static_cast<qsizetype>(lines.size());
    // The unit name is put in last, so a "%1" within the name is not taken for a placeholder.
    const QString question = count == 1 ? tr("Send 1 line to %1?").arg(unitName)
                                        : tr("Send %1 lines to %2?").arg(count).arg(unitName);
    auto* questionLabel = new QLabel(this);
    questionLabel->setTextFormat(Qt::PlainText);
    questionLabel->setText(question);
    questionLabel->setObjectName(QStringLiteral("question"));

    QString preview;
    for (std::size_t i = 0; i < lines.size() && i < kPreviewLines; ++i) {
        preview += Latin1(lines[i]) + QLatin1Char('\n');
    }
    // Seven lines show the first five and "... and 2 more". With five or fewer, the text ends in a
    // line break, which is cut below so that no blank line follows.
    if (lines.size() > kPreviewLines) {
        preview += tr("... and %1 more").arg(count - kPreviewLines);
    }
    if (preview.endsWith(QLatin1Char('\n'))) {
        preview.chop(1);
    }
    auto* previewField = new QPlainTextEdit(preview, this);
    previewField->setObjectName(QStringLiteral("preview"));
    previewField->setReadOnly(true);
    previewField->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves on to the next field instead of being kept by the preview.
    previewField->setTabChangesFocus(true);
    previewField->setAccessibleName(tr("First lines"));
    // One row more than the lines shown: three lines give 4 rows, seven give 6, the last of them
    // for the "more" line.
    const int previewRows =
        static_cast<int>(std::min<std::size_t>(lines.size(), kPreviewLines)) + 1;
    previewField->setFixedHeight(previewField->fontMetrics().lineSpacing() * previewRows +
                                 2 * previewField->frameWidth() + 8);

    m_wait = new QComboBox(this);
    m_wait->setObjectName(QStringLiteral("wait"));
    m_wait->addItem(tr("nothing (send at once)"), kWaitNothing);
    m_wait->addItem(tr("the unit's echo of the line"), kWaitEcho);
    m_wait->addItem(tr("the prompt"), kWaitPrompt);
    m_wait->addItem(tr("a fixed delay"), kWaitDelay);
    m_prompt = new QLineEdit(this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_prompt->setPlaceholderText(tr("for instance PBX>"));
    m_delay = new QSpinBox(this);
    m_delay->setObjectName(QStringLiteral("delay"));
    // Starts at 1, because a delay of 0 would be read as no wait when the rule fills the dialog
    // again.
    m_delay->setRange(1, 60000);
    m_delay->setSuffix(tr(" ms"));
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setRange(1, 600);
    m_timeout->setSuffix(tr(" s"));

    // A rule may have several waits set, but the box shows one: echo goes before prompt, prompt
    // before delay.
    int choice = kWaitNothing;
    if (pacing.echo) {
        choice = kWaitEcho;
    } else if (pacing.prompt) {
        choice = kWaitPrompt;
    } else if (pacing.lineDelay.count() > 0) {
        choice = kWaitDelay;
    }
    m_wait->setCurrentIndex(m_wait->findData(choice));
    m_prompt->setText(pacing.prompt ? Latin1(*pacing.prompt) : QString());
    m_delay->setValue(pacing.lineDelay.count() > 0 ? static_cast<int>(pacing.lineDelay.count())
                                                   : 100);
    // Cut to whole seconds, and the box holds the value within 1 to 600: a timeout under a second
    // shows as 1.
    m_timeout->setValue(static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(pacing.replyTimeout).count()));

    auto* form = new QFormLayout;
    form->addRow(tr("After each line wait for:"), m_wait);
    form->addRow(tr("Prompt text:"), m_prompt);
    form->addRow(tr("Delay:"), m_delay);
    form->addRow(tr("Give up waiting after:"), m_timeout);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send =
        buttons->addButton(count == 1 ? tr("Send 1 line") : tr("Send %1 lines").arg(count),
                           QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("send"));
    send->setAccessibleDescription(
        tr("Sends the lines to the unit one by one, at the pace chosen"));
    buttons->addButton(QDialogButtonBox::Cancel)
        ->setAccessibleDescription(tr("Sends nothing; the input keeps its text"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the fields were filled, so the filling runs none of these handlers; the
    // constructor calls both once itself at the end.
    connect(m_wait, &QComboBox::currentIndexChanged, this, [this] { ShowWhatTheChoiceNeeds(); });
    // Waiting for a prompt needs its text.
    const auto allowSend = [this, send] {
        send->setEnabled(m_wait->currentData().toInt() != kWaitPrompt ||
                         !m_prompt->text().isEmpty());
    };
    // Either the text or the choice can change the answer, so both signals lead to the same check.
    connect(m_prompt, &QLineEdit::textChanged, this, allowSend);
    connect(m_wait, &QComboBox::currentIndexChanged, this, allowSend);

    auto* column = new QVBoxLayout(this);
    column->addWidget(questionLabel);
    column->addWidget(previewField);
    column->addLayout(form);
    column->addWidget(buttons);
    ShowWhatTheChoiceNeeds();
    allowSend();
    send->setDefault(true);
    send->setFocus();
}

// Fields are disabled, not cleared, so a value typed earlier is still there when the user returns
// to its choice.
void SendLinesDialog::ShowWhatTheChoiceNeeds() {
    const int choice = m_wait->currentData().toInt();
    m_prompt->setEnabled(choice == kWaitPrompt);
    m_delay->setEnabled(choice == kWaitDelay);
    m_timeout->setEnabled(choice == kWaitEcho || choice == kWaitPrompt);
}

// Values in disabled fields are left out, apart from the timeout, which is taken over whatever the
// choice.
PacingRule SendLinesDialog::Pacing() const {
    PacingRule rule;
    rule.replyTimeout = std::chrono::seconds(m_timeout->value());
    switch (m_wait->currentData().toInt()) {
        case kWaitEcho:
            rule.echo = true;
            break;
        case kWaitPrompt:
            rule.prompt = m_prompt->text().toLatin1().toStdString();
            break;
        case kWaitDelay:
            rule.lineDelay = std::chrono::milliseconds(m_delay->value());
            break;
        default:
            break;
    }
    return rule;
}
