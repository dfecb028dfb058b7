/*
 * Picks a unit from a list of the attached ones and words the messages for when none can be
 * picked. ChooseUnit keeps no state, so it can be asked again as units arrive; NoUnitMessage
 * speaks once the waiting is given up. Both list names through NameList.
 */
#include "term/UnitChoice.h"

#include <algorithm>

#include "platform/UnitAccess.h"

namespace {

// In name order, whatever order the units arrived in.
std::string NameList(const std::vector<AttachedUnit>& attached) {
    std::vector<std::string> names;
    names.reserve(attached.size());
    for (const AttachedUnit& unit : attached) names.push_back(unit.name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += '"' + name + '"';
    }
    return list;
}

}  // namespace

UnitChoice ChooseUnit(const std::vector<AttachedUnit>& attached, const std::string& wanted) {
    UnitChoice choice;
    if (wanted.empty()) {
        // A single unit is taken without a name, and two or more give Several; with none the
        // outcome stays NoneYet, so the caller may go on waiting.
        if (attached.size() == 1) {
            choice.outcome = UnitChoice::Outcome::Chosen;
            choice.id = attached.front().id;
        } else if (attached.size() > 1) {
            choice.outcome = UnitChoice::Outcome::Several;
            choice.message = "several units are attached; name one of " + NameList(attached);
        }
        return choice;
    }
    for (const AttachedUnit& unit : attached) {
        if (unit.name == wanted) {
            choice.outcome = UnitChoice::Outcome::Chosen;
            choice.id = unit.id;
            return choice;
        }
    }
    return choice;
}

std::string NoUnitMessage(const std::vector<AttachedUnit>& attached, const std::string& wanted) {
    const std::string hint = std::string(" (a unit this user may not open is not seen: ") +
                             Platform::UnitAccessHint() + ")";
    if (attached.empty()) {
        return (wanted.empty() ? std::string("no unit is attached")
                               : "no unit named \"" + wanted + "\" is attached") +
               hint;
    }
    // `wanted` is not empty here if ChooseUnit said NoneYet for the same list: without a name, it
    // answers Chosen or Several once a unit is attached.
    return "no unit named \"" + wanted + "\" is attached; attached: " + NameList(attached);
}
