// How a unit's name is shown in the unit list and in titles: up to its first zero character,
// each control character (C0, DEL, C1) as "?", and a name that would show as nothing (empty or
// blank) as a placeholder. The name itself, its identity, is unchanged.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

inline constexpr char kUnnamedUnitText[] =
    QT_TRANSLATE_NOOP("DisplayName", "(unit without a name)");

QString DisplayName(const std::string& name);
