// The order of the unit list: units on this machine first, then each site's units in the order
// the sites are named (settings file or command line), each group by name, with the numbers in
// names taken by value ("PBX 2" before "PBX 10") and letters without regard to case; units of
// equal names in the order given (the registry's, by id), so that it never changes by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "unit/SystemRegistry.h"

using ListedUnit = SystemListing;

// `siteLabels`: the sites' labels in the order they are named; a site unit's name ends in
// " @ LABEL". A name whose label is none of them counts as a unit of this machine. O(n log n).
void SortForList(std::vector<ListedUnit>& units, const std::vector<std::string>& siteLabels);

// The name order within one group: negative, 0 or positive.
int CompareUnitNames(std::string_view left, std::string_view right);
