// The row above a site unit's output that says who else is on the unit and who holds the input
// ("Watching: ops@site-a has the input", with "Take over"), or that this desktop holds it. Shown
// only for a site that tells who is on; hidden while nobody is known to be on.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <functional>

#include "sites/SiteUnitNews.h"

class QLabel;
class QPushButton;

// The bar's sentence for a People news, in the user's language.
QString WhoIsOnText(const SiteUnitNews& people);

class WhoIsOnBar : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(WhoIsOnBar)

public:
    explicit WhoIsOnBar(QWidget* parent);

    // A People news: shows who is on (and Take over while watching).
    void ShowPeople(const SiteUnitNews& people);
    // Nobody is known to be on (the unit or the link went): hidden, and nobody watches.
    void Clear();
    // This desktop is on the unit and another holds its input.
    bool Watching() const { return m_watching; }
    // Who holds the input, as the site last said; empty when nobody does or nothing is known.
    const QString& Holder() const { return m_holder; }
    QString Text() const;
    QPushButton* TakeOverButton() const { return m_takeOver; }
    // Called when the user presses Take over.
    void OnTakeOver(std::function<void()> takeOver) { m_takeOverRequested = std::move(takeOver); }

private:
    QLabel* m_label = nullptr;
    QPushButton* m_takeOver = nullptr;
    std::function<void()> m_takeOverRequested;
    bool m_watching = false;
    QString m_holder;
};
