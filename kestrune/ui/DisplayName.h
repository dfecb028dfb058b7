// How a unit's name is shown in the unit list and in titles: up to its first zero character,
// each control character (C0, DEL, C1) as "?", and a name that would show as nothing (empty or
// blank) as a placeholder. The name itself, its identity, is unchanged. A site's unit is always
// shown with its site: its own name is the site's to choose, so a zero byte in it ends nothing
// (it shows as "?" like the other controls), and without a name it is the placeholder at the
// site ("(unit without a name) @ site-a").
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

inline constexpr char kUnnamedUnitText[] =
    QT_TRANSLATE_NOOP("DisplayName", "(unit without a name)");

QString DisplayName(const std::string& name);
