// The sites of the settings file (kestrune.conf, beside the unit models): a line
// `remote = [USER@]HOST[:PORT]` per site, in order. Other lines are ReadUnitIdsFile's.
#pragma once

#include <QString>
#include <vector>

#include "sites/SiteAddress.h"

// True when the file is missing (no sites) or its remote= lines read well; false with `error`
// naming the file and line otherwise.
bool ReadSitesFile(const QString& path, std::vector<SiteAddress>& sites, QString& error);
