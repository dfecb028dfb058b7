// The user's settings file for the unit models: kestrune/kestrune.conf in the configuration
// folder (XDG_CONFIG_HOME, ~/.config). Lines `ids = VID:PID[,VID:PID...]`; blank lines and lines
// starting with # are skipped.
#pragma once

#include <QString>
#include <vector>

#include "usb/UnitModels.h"

QString UnitIdsFilePath();

// True when the file is missing (models then stays empty) or reads well; false with `error`
// naming the file and line otherwise.
bool ReadUnitIdsFile(const QString& path, std::vector<UnitModel>& models, QString& error);
