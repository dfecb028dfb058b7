// The terminal's side of a site that serves several people at once: the earlier output the site
// replays on attach (shown above a separator, captured only when asked for), who is on and who
// holds the input (the input is read-only while another holds it), take-overs and refused lines.
#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "ui/CKestruneApp.h"
#include "ui/CKestruneDlg.h"
#include "ui/DeviceTerminal.h"
#include "ui/OutputField.h"
#include "ui/WhoIsOnBar.h"

namespace {

// As the terminal's own blocks: the field is emptied before text that would pass its limit.
constexpr int kOutputEmptiedAbove = 60000;
// A site replays 64 KiB; more than this of it would only push the live output out of the field.
constexpr std::size_t kMostEarlierOutput = std::size_t{256} * 1024;

QString SiteText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void DeviceTerminal::AddWhoIsOnBar(QBoxLayout* column) {
    m_whoIsOn = new WhoIsOnBar(this);
    m_whoIsOn->OnTakeOver([this] { OnTakeOver(); });
    column->addWidget(m_whoIsOn);
}

bool DeviceTerminal::Watching() const { return m_whoIsOn != nullptr && m_whoIsOn->Watching(); }

void DeviceTerminal::OnSiteUnitNews(const SiteUnitNews& news) {
    switch (news.kind) {
        case SiteUnitNews::Kind::Replay:
            ShowEarlierOutput(news.bytes);
            return;
        case SiteUnitNews::Kind::People: {
            const bool wasWatching = Watching();
            const bool wasShown = m_whoIsOn->isVisibleTo(this);
            const bool takeOverHadFocus = focusWidget() == m_whoIsOn->TakeOverButton();
            m_whoIsOn->ShowPeople(news);
            m_whoIsOn->TakeOverButton()->setEnabled(true);
            UpdateInputLock();
            // Heard when it changes what this terminal may do, not at every arrival or departure.
            if (Watching() != wasWatching || !wasShown) {
                m_output->Announce(m_whoIsOn->Text());
            }
            if (takeOverHadFocus && !Watching() && m_input->isEnabled()) m_input->setFocus();
            return;
        }
        case SiteUnitNews::Kind::TakenOver:
            m_output->AppendNotice(
                tr("[Kestrune] %1 took over the input; this terminal now watches.")
                    .arg(SiteText(news.by)));
            m_output->Announce(tr("%1 took over the input").arg(SiteText(news.by)));
            return;
        case SiteUnitNews::Kind::Refused:
            // The line's own report follows ("not sent"): it is worded by this.
            m_refusals.push_back(
                news.holder.empty()
                    ? tr("[Kestrune] Line refused by the site: this terminal only watches.")
                    : tr("[Kestrune] Line refused by the site: %1 has the input.")
                          .arg(SiteText(news.holder)));
            return;
        case SiteUnitNews::Kind::Dropped:
            // What came before the drop comes before its notice and the next replay.
            TakeAllWaiting();
            m_output->AppendNotice(
                tr("[Kestrune] The site stopped sending this unit's output here: %1. Opening it "
                   "again.")
                    .arg(SiteText(news.bytes)));
            return;
        case SiteUnitNews::Kind::Gone:
            m_whoIsOn->Clear();
            UpdateInputLock();
            return;
    }
}

QString DeviceTerminal::NotSentNotice(SendFailure reason, const QString& plainNotice) {
    if (reason != SendFailure::Failed || m_refusals.empty()) return plainNotice;
    QString refused = m_refusals.front();
    m_refusals.pop_front();
    return refused;
}

void DeviceTerminal::ShowEarlierOutput(const std::string& bytes) {
    // Not the blocks waiting now: the site sends the replay before the live bytes, and posts it
    // before they reach the reader, so waiting blocks are live bytes of this opening. Those of an
    // earlier opening were taken when it ended (the unit went, or was dropped).
    const std::size_t kept = std::min(bytes.size(), kMostEarlierOutput);
    m_earlierOutput.assign(bytes, bytes.size() - kept, kept);
    // Nothing to replay (the unit has been quiet since the site started): nothing to set apart.
    if (m_earlierOutput.empty()) return;
    m_output->AppendPieces({std::string_view(m_earlierOutput)}, kOutputEmptiedAbove);
    m_output->AppendNotice(tr("----- earlier output -----"));
    if (m_capturing) CaptureEarlierOutput();
}

void DeviceTerminal::CaptureEarlierOutput() {
    if (!m_captureEarlier || m_earlierOutput.empty()) return;
    PendingBatch::Blocks blocks;
    blocks.push_back(std::make_unique<std::string>(m_earlierOutput));
    std::string reason;
    if (!m_captureFile.Append(blocks, reason)) {
        m_capturing = false;
        m_figures.capturing = false;
        m_captureButton->setText(tr("Start capture"));
        ReportCaptureEnded(m_capturePath, reason);
    }
    m_figures.captureSize = m_captureFile.Size();
}

void DeviceTerminal::OnTakeOver() {
    auto* list = dynamic_cast<CKestruneDlg*>(theApp.m_pMainWnd);
    if (list == nullptr || !list->TakeOverSiteUnit(UnitName())) {
        m_output->AppendNotice(tr("[Kestrune] Take over not sent: the link to the site is down."));
        return;
    }
    // Until the site says who holds the input now: one request, however often it is pressed.
    // The focus goes where the user types next, not to the button after it: Enter there would
    // press that button (Capture, say) instead of sending the line.
    if (m_whoIsOn->TakeOverButton()->hasFocus()) m_input->setFocus();
    m_whoIsOn->TakeOverButton()->setEnabled(false);
}
