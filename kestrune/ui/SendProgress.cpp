/*
 * Lays out the row and starts it hidden; Show fills in the counts and makes it visible. Nothing
 * here hides it again or reacts to Cancel, so the owner does both, through CancelButton().
 */
#include "ui/SendProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

SendProgress::SendProgress(QWidget* parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("sendProgress"));
    m_cancel->setObjectName(QStringLiteral("cancelSend"));
    // Inside a dialog, an auto-default button could take Enter and so cancel the send.
    m_cancel->setAutoDefault(false);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(tr("Lines sent"));
    m_cancel->setAccessibleDescription(tr("Stops sending after the line now with the unit"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    hide();
}

void SendProgress::Show(std::size_t current, std::size_t total, std::size_t written, bool paused) {
    QString text = tr("Line %1 of %2").arg(current).arg(total);
    if (paused) {
        text = tr("Line %1 of %2 (paused: unit not connected)").arg(current).arg(total);
    }
    m_label->setText(text);
    // The bar's range is an int; a command file is at most 1 MB, so its count fits.
    m_bar->setRange(0, static_cast<int>(total));
    // The bar follows finished lines, not the current one: with current 3 and written 2 of 10, the
    // label says 3 while the bar stands at 2.
    m_bar->setValue(static_cast<int>(written));
    show();
}

QString SendProgress::Text() const { return m_label->text(); }
