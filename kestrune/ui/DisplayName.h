// How a unit's name is shown in the unit list and in titles: up to its first zero character,
// each control character (C0, DEL, C1) as "?". The name itself, its identity, is unchanged.
#pragma once

#include <QString>
#include <string>

QString DisplayName(const std::string& name);
