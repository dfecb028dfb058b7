#include "ui/WhoIsOnBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

namespace {

// The site's thread has made the names printable (sites/PrintableText: UTF-8, no control bytes).
QString SiteText(const std::string& text) { return QString::fromStdString(text); }

QString Joined(const std::vector<std::string>& names) {
    QStringList shown;
    for (const std::string& name : names) shown << SiteText(name);
    return shown.join(QStringLiteral(", "));
}

}  // namespace

QString WhoIsOnText(const SiteUnitNews& people) {
    const QString holder = SiteText(people.holder);
    if (people.part == SiteUnitNews::Part::Holding) {
        const QString others = Joined(people.others);
        return others.isEmpty() ? WhoIsOnBar::tr("You have the input; nobody else is on.")
                                : WhoIsOnBar::tr("You have the input; also on: %1.").arg(others);
    }
    // The holder is named once.
    std::vector<std::string> besides = people.others;
    const auto named = std::find(besides.begin(), besides.end(), people.holder);
    if (named != besides.end()) besides.erase(named);
    const QString others = Joined(besides);
    const bool only = people.part == SiteUnitNews::Part::WatchOnly;
    QString text;
    if (holder.isEmpty()) {
        text = only ? WhoIsOnBar::tr("Watching only: nobody has the input")
                    : WhoIsOnBar::tr("Watching: nobody has the input");
    } else {
        text = only ? WhoIsOnBar::tr("Watching only: %1 has the input").arg(holder)
                    : WhoIsOnBar::tr("Watching: %1 has the input").arg(holder);
    }
    return others.isEmpty() ? text : WhoIsOnBar::tr("%1; also on: %2").arg(text, others);
}

WhoIsOnBar::WhoIsOnBar(QWidget* parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_takeOver(new QPushButton(tr("Take over"), this)) {
    setObjectName(QStringLiteral("whoIsOn"));
    m_label->setObjectName(QStringLiteral("whoIsOnText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAccessibleDescription(tr("Who else is on this unit and who holds its input"));
    m_takeOver->setObjectName(QStringLiteral("takeOver"));
    // Enter in the input must never take the unit from someone.
    m_takeOver->setAutoDefault(false);
    m_takeOver->setAccessibleDescription(
        tr("Takes the input from whoever holds it; they are told, and then watch"));
    connect(m_takeOver, &QPushButton::clicked, this, [this] {
        if (m_takeOverRequested) m_takeOverRequested();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label, 1);
    row->addWidget(m_takeOver);
    hide();
}

void WhoIsOnBar::ShowPeople(const SiteUnitNews& people) {
    // Until the site says this desktop's part, it is not on the unit yet: nothing to show.
    if (people.part == SiteUnitNews::Part::Unknown) return;
    m_watching = people.part != SiteUnitNews::Part::Holding;
    m_holder = SiteText(people.holder);
    const QString text = WhoIsOnText(people);
    m_label->setText(text);
    m_label->setAccessibleName(text);
    m_takeOver->setVisible(people.part == SiteUnitNews::Part::Watching);
    show();
}

void WhoIsOnBar::Clear() {
    m_watching = false;
    m_holder.clear();
    m_label->clear();
    hide();
}

QString WhoIsOnBar::Text() const { return m_label->text(); }
